new SimGroup(MissionGroup : Base, 1) {
   name = "x\c0y";
   pos[0, 1] = 0x1F SPC 1.5e3;
   new ScriptObject() { datablock = D; };
};
datablock ItemData(Gun) { mass = -2; };
