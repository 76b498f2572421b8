// StringHuffmanCoder: the fixed Huffman code of bit-stream strings.
//
// The tree is built once from a fixed character-frequency table, so both ends
// of a connection share it without sending it. A string is a flag (1 = coded),
// an 8-bit length and then either the raw bytes or the codes, whichever is
// shorter.
#pragma once

#include "platform/types.h"

class BitStream;

class StringHuffmanCoder {
public:
  // A child index >= 0 names a node; a negative index i the leaf -(i + 1).
  struct HuffmanNode {
    U32 weight;
    S16 child0;
    S16 child1;
  };
  struct HuffmanLeaf {
    U32 weight;
    U8 codeBits;
    U8 symbol;
    U32 code; // path bits, first decision in bit 0
  };

  // At most maxLen (held to 0..255) characters of s; null writes the empty string.
  void writeHuffBuffer(BitStream *stream, const char *s, S32 maxLen);
  // Reads one string into out, which must hold maxLen + 1 characters. A stored
  // length above maxLen, or a stream that runs out, sets the stream's error
  // flag, leaves out empty and returns false.
  bool readHuffBuffer(BitStream *stream, char *out, S32 maxLen = 255);

private:
  void buildTables();
  void generateCodes(S16 index, U32 code, U32 depth);

  bool mBuilt = false;
  // Node 0 is the root; 255 merges of 256 leaves add nodes 1 to 255.
  HuffmanNode mNodes[256];
  S32 mNodeCount = 0;
  HuffmanLeaf mLeaves[256];
};

extern StringHuffmanCoder gStringHuffmanCoder;
