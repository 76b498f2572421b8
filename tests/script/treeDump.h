// Test-only printer of syntax trees as S-expressions, e.g. (+ 1 (* 2 3)).
#pragma once

#include <string>

struct StmtNode;

// A statement list, its statements separated by blanks.
std::string dumpTree(StmtNode *list);
