// The script syntax tree. Both syntaxes build it; code generation walks each
// top-level statement twice: precompile* measures (sizes in code words,
// line-break entries, the constant tables) and compile* emits, at absolute
// positions, into that statement's CodeOut. The two passes must agree word
// for word.
//
// Nodes live in the compiler's tree arena (Compiler::consoleAlloc) and are
// never destroyed one by one, so they hold no owning members. Lists are
// chained through StmtNode::next.
#pragma once

#include "console/compiler/compiler.h"
#include "console/compiler/compilerOpcodes.h"
#include "platform/types.h"

using Compiler::CodeOut;
using Compiler::TypeReq;

struct StmtNode {
  StmtNode *next = nullptr;
  const char *dbgFileName;
  S32 dbgLineNumber;

  StmtNode(); // file and line from the running parser
  void append(StmtNode *tail);
  StmtNode *getTail();

  virtual U32 precompileStmt(U32 loopCount) = 0;
  virtual U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) = 0;
  virtual void setPackage(StringTableEntry packageName);
};

// Measures and emits a statement list.
U32 precompileBlock(StmtNode *block, U32 loopCount);
U32 compileBlock(StmtNode *block, CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint);

struct BreakStmtNode : StmtNode {
  bool inLoop = false; // decided while measuring
  static BreakStmtNode *alloc();
  U32 precompileStmt(U32 loopCount) override;
  U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) override;
};

struct ContinueStmtNode : StmtNode {
  bool inLoop = false;
  static ContinueStmtNode *alloc();
  U32 precompileStmt(U32 loopCount) override;
  U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) override;
};

// Expression used as a statement: one line-break entry, request none.
struct ExprNode : StmtNode {
  U32 precompileStmt(U32 loopCount) override;
  U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) override;

  virtual U32 precompile(TypeReq type) = 0;
  virtual U32 compile(CodeOut &code, U32 ip, TypeReq type) = 0;
  virtual TypeReq getPreferredType() = 0;
};

struct ReturnStmtNode : StmtNode {
  ExprNode *expr = nullptr;
  static ReturnStmtNode *alloc(ExprNode *expr);
  U32 precompileStmt(U32 loopCount) override;
  U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) override;
};

struct IfStmtNode : StmtNode {
  ExprNode *testExpr = nullptr;
  StmtNode *ifBlock = nullptr;
  StmtNode *elseBlock = nullptr;
  bool propagate = false; // the else part is the next case of a switch
  bool integer = false;
  // For a switch: replaces each case's value list (the test) with the
  // comparisons against the switch value, down the chained cases.
  void propagateSwitchExpr(ExprNode *left, bool string);
  static IfStmtNode *alloc(S32 lineNumber, ExprNode *testExpr, StmtNode *ifBlock, StmtNode *elseBlock,
                           bool propagate);
  U32 precompileStmt(U32 loopCount) override;
  U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) override;
};

struct LoopStmtNode : StmtNode {
  ExprNode *initExpr = nullptr;
  ExprNode *testExpr = nullptr;
  ExprNode *endLoopExpr = nullptr;
  StmtNode *loopBlock = nullptr;
  bool isDoLoop = false;
  bool integer = false;
  // Relative to the loop's first word, set while measuring.
  U32 loopBlockStartOffset = 0;
  U32 continueOffset = 0;
  U32 breakOffset = 0;
  static LoopStmtNode *alloc(S32 lineNumber, ExprNode *initExpr, ExprNode *testExpr, ExprNode *endLoopExpr,
                             StmtNode *loopBlock, bool isDoLoop);
  U32 precompileStmt(U32 loopCount) override;
  U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) override;
};

struct VarNode;

struct FunctionDeclStmtNode : StmtNode {
  StringTableEntry fnName = nullptr;
  StringTableEntry nameSpace = nullptr;
  StringTableEntry package = nullptr;
  VarNode *args = nullptr;
  StmtNode *stmts = nullptr;
  U32 argc = 0;
  static FunctionDeclStmtNode *alloc(StringTableEntry fnName, StringTableEntry nameSpace, VarNode *args,
                                     StmtNode *stmts);
  U32 precompileStmt(U32 loopCount) override;
  U32 compileStmt(CodeOut &code, U32 ip, U32 continuePoint, U32 breakPoint) override;
  void setPackage(StringTableEntry packageName) override;
};

struct BinaryExprNode : ExprNode {
  S32 op = 0; // token code of the operator
  ExprNode *left = nullptr;
  ExprNode *right = nullptr;
};

struct IntBinaryExprNode : BinaryExprNode {
  TypeReq subType = Compiler::TypeReqUInt;
  U32 operand = Op::Invalid;
  void getSubTypeOperand();
  static IntBinaryExprNode *alloc(S32 op, ExprNode *left, ExprNode *right);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct FloatBinaryExprNode : BinaryExprNode {
  static FloatBinaryExprNode *alloc(S32 op, ExprNode *left, ExprNode *right);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct StreqExprNode : BinaryExprNode {
  bool eq = true;
  static StreqExprNode *alloc(ExprNode *left, ExprNode *right, bool eq);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct StrcatExprNode : BinaryExprNode {
  S32 appendChar = 0; // inserted between the operands; 0 for none
  static StrcatExprNode *alloc(ExprNode *left, ExprNode *right, S32 appendChar);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

// Index parts joined with "_": a[1, 2] names a1_2.
struct CommaCatExprNode : BinaryExprNode {
  static CommaCatExprNode *alloc(ExprNode *left, ExprNode *right);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct IntUnaryExprNode : ExprNode {
  S32 op = 0; // '!' or '~'
  ExprNode *expr = nullptr;
  bool integer = false;
  static IntUnaryExprNode *alloc(S32 op, ExprNode *expr);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct FloatUnaryExprNode : ExprNode {
  S32 op = 0; // '-'
  ExprNode *expr = nullptr;
  static FloatUnaryExprNode *alloc(S32 op, ExprNode *expr);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct ConditionalExprNode : ExprNode {
  ExprNode *testExpr = nullptr;
  ExprNode *trueExpr = nullptr;
  ExprNode *falseExpr = nullptr;
  bool integer = false;
  static ConditionalExprNode *alloc(ExprNode *testExpr, ExprNode *trueExpr, ExprNode *falseExpr);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct VarNode : ExprNode {
  StringTableEntry varName = nullptr;
  ExprNode *arrayIndex = nullptr;
  static VarNode *alloc(StringTableEntry varName, ExprNode *arrayIndex);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct IntNode : ExprNode {
  S32 value = 0;
  U32 index = 0; // string offset or float index, set while measuring
  static IntNode *alloc(S32 value);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct FloatNode : ExprNode {
  F64 value = 0;
  U32 index = 0;
  static FloatNode *alloc(F64 value);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct StrConstNode : ExprNode {
  char *str = nullptr;
  F64 fVal = 0;
  U32 index = 0;
  bool tag = false;
  static StrConstNode *alloc(char *str, bool tag);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

// A bare word: an identifier used as a value (usually an object name).
struct ConstantNode : ExprNode {
  StringTableEntry value = nullptr;
  F64 fVal = 0;
  U32 index = 0;
  static ConstantNode *alloc(StringTableEntry value);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct AssignExprNode : ExprNode {
  StringTableEntry varName = nullptr;
  ExprNode *arrayIndex = nullptr;
  ExprNode *expr = nullptr;
  TypeReq subType = Compiler::TypeReqNone;
  static AssignExprNode *alloc(StringTableEntry varName, ExprNode *arrayIndex, ExprNode *expr);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct AssignOpExprNode : ExprNode {
  StringTableEntry varName = nullptr;
  ExprNode *arrayIndex = nullptr;
  ExprNode *expr = nullptr;
  S32 op = 0;
  U32 operand = Op::Invalid;
  TypeReq subType = Compiler::TypeReqNone;
  static AssignOpExprNode *alloc(StringTableEntry varName, ExprNode *arrayIndex, ExprNode *expr, S32 op);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct SlotAccessNode : ExprNode {
  ExprNode *objectExpr = nullptr;
  ExprNode *arrayExpr = nullptr;
  StringTableEntry slotName = nullptr;
  static SlotAccessNode *alloc(ExprNode *objectExpr, ExprNode *arrayExpr, StringTableEntry slotName);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

// objectExpr is null for a field line inside an object declaration.
struct SlotAssignNode : ExprNode {
  ExprNode *objectExpr = nullptr;
  ExprNode *arrayExpr = nullptr;
  StringTableEntry slotName = nullptr;
  ExprNode *valueExpr = nullptr; // a brace list: only the first value is compiled
  static SlotAssignNode *alloc(ExprNode *objectExpr, ExprNode *arrayExpr, StringTableEntry slotName,
                               ExprNode *valueExpr);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct SlotAssignOpNode : ExprNode {
  ExprNode *objectExpr = nullptr;
  ExprNode *arrayExpr = nullptr;
  StringTableEntry slotName = nullptr;
  S32 op = 0;
  ExprNode *valueExpr = nullptr;
  U32 operand = Op::Invalid;
  TypeReq subType = Compiler::TypeReqNone;
  static SlotAssignOpNode *alloc(ExprNode *objectExpr, StringTableEntry slotName, ExprNode *arrayExpr, S32 op,
                                 ExprNode *valueExpr);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct FuncCallExprNode : ExprNode {
  enum { FunctionCall = 0, MethodCall = 1, ParentCall = 2 };
  StringTableEntry funcName = nullptr;
  StringTableEntry nameSpace = nullptr;
  ExprNode *args = nullptr;
  U32 callType = FunctionCall;
  // A method call passes the object as the first argument; the namespace
  // "Parent" (any case) makes a parent call.
  static FuncCallExprNode *alloc(StringTableEntry funcName, StringTableEntry nameSpace, ExprNode *args, bool dot);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

struct ObjectDeclNode : ExprNode {
  ExprNode *classNameExpr = nullptr;
  ExprNode *objectNameExpr = nullptr;
  ExprNode *argList = nullptr;
  StringTableEntry parentObject = nullptr; // the empty name when none
  SlotAssignNode *slotDecls = nullptr;
  ObjectDeclNode *subObjects = nullptr;
  bool isDatablock = false;
  U32 endOffset = 0; // size of the object block, set while measuring
  static ObjectDeclNode *alloc(ExprNode *classNameExpr, ExprNode *objectNameExpr, ExprNode *argList,
                               StringTableEntry parentObject, SlotAssignNode *slotDecls,
                               ObjectDeclNode *subObjects, bool isDatablock);
  U32 precompileSubObject(bool root);
  U32 compileSubObject(CodeOut &code, U32 ip, bool root);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};

// Prefix "*". The tag token never exists, so the dereference stands for its
// operand unchanged rather than leaving the value stacks short.
struct TTagDerefNode : ExprNode {
  ExprNode *expr = nullptr;
  static TTagDerefNode *alloc(ExprNode *expr);
  U32 precompile(TypeReq type) override;
  U32 compile(CodeOut &code, U32 ip, TypeReq type) override;
  TypeReq getPreferredType() override;
};
