// Data block ids run from 3 to 4098 in their own counter; the block after
// the last id is refused; deleteDataBlocks starts them at 3 again.
datablock SimDataBlock(FirstBlock) { note = "one"; };
datablock SimDataBlock(SecondBlock) { note = "two"; };
%object = new ScriptObject();
echo("ids " @ FirstBlock.getId() SPC SecondBlock.getId() SPC "object " @ %object);
echo("in DataBlockGroup: " @ (FirstBlock.getGroup() == DataBlockGroup.getId()) SPC "count " @ DataBlockGroup.getCount());
datablock SimDataBlock(FirstBlock) { note = "redeclared"; };
echo("redeclared in place: " @ FirstBlock.getId() SPC FirstBlock.note SPC "count " @ DataBlockGroup.getCount());

// A declaration is no statement of a loop body: eval makes the rest.
for (%i = DataBlockGroup.getCount(); %i < 4096; %i++)
   eval("datablock SimDataBlock(Block" @ %i @ ") { index = " @ %i @ "; };");
echo("4096 blocks, the last " @ Block4095.getId() SPC "count " @ DataBlockGroup.getCount());
datablock SimDataBlock(OneTooMany) { index = 4096; };
echo("refused: exists " @ isObject(OneTooMany) SPC "count " @ DataBlockGroup.getCount());
echo("objects go on from " @ new ScriptObject());

deleteDataBlocks();
echo("after deleteDataBlocks: count " @ DataBlockGroup.getCount() SPC "FirstBlock " @ isObject(FirstBlock) SPC "object stays " @ isObject(%object));
datablock SimDataBlock(Again) { note = "again"; };
echo("ids start again at " @ Again.getId());
