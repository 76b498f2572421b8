// Writes the seed chunk files of the chunk fuzz target with saveChunkFile.
// From the repository's root:
//   (cd tests/sim/fuzz && ../../../build/tools/kvscript/kvscript makeChunkSeeds.cs)
new SimChunk(SeedFlat);
SeedFlat.add(new TextChunk() { textData = "a quiet village"; });

new SimChunk(SeedTree);
SeedTree.add(new TextChunk() { textData = "the river"; });
%inner = new SimChunk();
%inner.add(new TextChunk() { textData = "a mill by the river"; });
%inner.add(new TextChunk() { textData = ""; });
%inner.add(new SimChunk());
SeedTree.add(%inner);

saveChunkFile(SeedFlat, "chunk_corpus/flat.chunk");
saveChunkFile(SeedTree, "chunk_corpus/tree.chunk");
