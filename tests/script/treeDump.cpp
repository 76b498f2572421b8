/*
 * Turns a syntax tree into one line of text that tests can compare. The public function walks the
 * top statement list and hands each node to a recursive printer, which finds the node's type by
 * trying casts in turn. Small helpers write the parts that recur: braced lists, blank-led items,
 * quoted strings and indexed names. Nothing is kept between calls, and the tree is only read.
 */
#include "script/treeDump.h"

#include <cstdio>

#include "console/compiler/ast.h"
#include "console/core/escapeSequences.h"
#include "console/compiler/scriptTokens.h"

namespace {
// Declared ahead because the helpers below and the printer call each other.
std::string dump(StmtNode *node);

// An empty list still prints as {}, so an empty block stays visible in the output.
std::string list(StmtNode *head)
{
  std::string out = "{";
  for (StmtNode *walk = head; walk; walk = walk->next)
    out += (walk == head ? "" : " ") + dump(walk);
  return out + "}";
}

// An expression list written after a leading blank per item.
std::string items(StmtNode *head)
{
  // Each item brings its own blank, so a call without arguments adds nothing after the name.
  // Callers that want no leading blank cut it off.
  std::string out;
  for (StmtNode *walk = head; walk; walk = walk->next)
    out += " " + dump(walk);
  return out;
}

std::string quoted(const char *text, char quote)
{
  // expandEscapeSequences is told no size, so the buffer allows four characters for each one of
  // the text plus a terminator: 13 for a text of 3.
  std::string buf(std::string(text).size() * 4 + 1, '\0');
  expandEscapeSequences(buf.data(), text);
  // Going through c_str() drops the unused zero bytes at the end of the buffer.
  return quote + std::string(buf.c_str()) + quote;
}

// Any other character, including 0 for a plain join, prints as @.
std::string catName(S32 ch) { return ch == '\n' ? "NL" : ch == '\t' ? "TAB" : ch == ' ' ? "SPC" : "@"; }

std::string indexed(const std::string &base, ExprNode *index)
{
  return index ? base + "[" + dump(index) + "]" : base;
}

// The first cast that fits decides the output. A cast to a base type also fits the types derived
// from it, so a derived node must be tried before its base or it prints in the base's form. A null
// node fits none and ends as <?>.
std::string dump(StmtNode *node)
{
  char buf[64];
  if (auto *n = dynamic_cast<IntNode *>(node))
    return std::to_string(n->value);
  if (auto *n = dynamic_cast<FloatNode *>(node)) {
    // The trailing f keeps a float apart from an integer: 2.0 prints as 2f, the integer 2 as 2.
    std::snprintf(buf, sizeof(buf), "%gf", n->value);
    return buf;
  }
  // Tagged strings get single quotes and plain ones double quotes.
  if (auto *n = dynamic_cast<StrConstNode *>(node))
    return quoted(n->str, n->tag ? '\'' : '"');
  if (auto *n = dynamic_cast<ConstantNode *>(node))
    return n->value;
  if (auto *n = dynamic_cast<VarNode *>(node))
    return indexed(n->varName, n->arrayIndex);
  if (auto *n = dynamic_cast<StrcatExprNode *>(node))
    return "(" + catName(n->appendChar) + " " + dump(n->left) + " " + dump(n->right) + ")";
  if (auto *n = dynamic_cast<CommaCatExprNode *>(node))
    return "(, " + dump(n->left) + " " + dump(n->right) + ")";
  if (auto *n = dynamic_cast<StreqExprNode *>(node))
    return std::string(n->eq ? "($= " : "(!$= ") + dump(n->left) + " " + dump(n->right) + ")";
  if (auto *n = dynamic_cast<BinaryExprNode *>(node))
    return std::string("(") + tokenName(n->op) + " " + dump(n->left) + " " + dump(n->right) + ")";
  if (auto *n = dynamic_cast<IntUnaryExprNode *>(node))
    return std::string("(") + static_cast<char>(n->op) + " " + dump(n->expr) + ")";
  if (auto *n = dynamic_cast<FloatUnaryExprNode *>(node))
    return "(neg " + dump(n->expr) + ")";
  if (auto *n = dynamic_cast<TTagDerefNode *>(node))
    return "(deref " + dump(n->expr) + ")";
  if (auto *n = dynamic_cast<ConditionalExprNode *>(node))
    return "(? " + dump(n->testExpr) + " " + dump(n->trueExpr) + " " + dump(n->falseExpr) + ")";
  if (auto *n = dynamic_cast<AssignExprNode *>(node))
    return "(= " + indexed(n->varName, n->arrayIndex) + " " + dump(n->expr) + ")";
  if (auto *n = dynamic_cast<AssignOpExprNode *>(node))
    return std::string("(") + tokenName(n->op) + "= " + indexed(n->varName, n->arrayIndex) + " " + dump(n->expr) + ")";
  if (auto *n = dynamic_cast<SlotAccessNode *>(node))
    return "(. " + dump(n->objectExpr) + " " + indexed(n->slotName, n->arrayExpr) + ")";
  if (auto *n = dynamic_cast<SlotAssignNode *>(node)) {
    // Several values in one assignment print as {a b}. At least one value must exist, since next
    // is read unchecked and substr(1) cuts the blank that items() puts first.
    std::string value = n->valueExpr->next ? "{" + items(n->valueExpr).substr(1) + "}" : dump(n->valueExpr);
    // A slot assignment without an object expression shows - in the object's place.
    return "(.= " + (n->objectExpr ? dump(n->objectExpr) : "-") + " " + indexed(n->slotName, n->arrayExpr) + " " +
           value + ")";
  }
  if (auto *n = dynamic_cast<SlotAssignOpNode *>(node))
    return std::string("(.") + tokenName(n->op) + "= " + dump(n->objectExpr) + " " +
           indexed(n->slotName, n->arrayExpr) + " " + dump(n->valueExpr) + ")";
  if (auto *n = dynamic_cast<FuncCallExprNode *>(node)) {
    const char *kind = n->callType == FuncCallExprNode::MethodCall   ? "method"
                       : n->callType == FuncCallExprNode::ParentCall ? "parent"
                                                                     : "call";
    std::string fn = n->nameSpace ? std::string(n->nameSpace) + "::" + n->funcName : n->funcName;
    return std::string("(") + kind + " " + fn + items(n->args) + ")";
  }
  if (auto *n = dynamic_cast<ObjectDeclNode *>(node)) {
    std::string out = std::string(n->isDatablock ? "(datablock " : "(new ") + dump(n->classNameExpr) + " " +
                      dump(n->objectNameExpr);
    // Tests the first character, not the pointer: no parent is an empty string, and a null pointer
    // would crash here.
    if (*n->parentObject)
      out += std::string(" :") + n->parentObject;
    if (n->argList)
      out += " args" + list(n->argList);
    if (n->slotDecls)
      out += " " + list(n->slotDecls);
    if (n->subObjects)
      out += " " + list(n->subObjects);
    return out + ")";
  }
  if (dynamic_cast<BreakStmtNode *>(node))
    return "(break)";
  if (dynamic_cast<ContinueStmtNode *>(node))
    return "(continue)";
  if (auto *n = dynamic_cast<ReturnStmtNode *>(node))
    return n->expr ? "(return " + dump(n->expr) + ")" : "(return)";
  if (auto *n = dynamic_cast<IfStmtNode *>(node)) {
    std::string out = "(if " + dump(n->testExpr) + " " + list(n->ifBlock);
    // An else block with propagate set prints as ` case{...}`, a plain one as ` {...}`, so the two
    // stay distinguishable.
    if (n->elseBlock)
      out += (n->propagate ? " case" : " ") + list(n->elseBlock);
    return out + ")";
  }
  if (auto *n = dynamic_cast<LoopStmtNode *>(node)) {
    if (n->isDoLoop)
      return "(do " + list(n->loopBlock) + " " + dump(n->testExpr) + ")";
    // A loop with neither an init nor an end expression prints as while. If just one is absent,
    // the for form shows - in its place.
    if (!n->initExpr && !n->endLoopExpr)
      return "(while " + dump(n->testExpr) + " " + list(n->loopBlock) + ")";
    return "(for " + (n->initExpr ? dump(n->initExpr) : "-") + " " + dump(n->testExpr) + " " +
           (n->endLoopExpr ? dump(n->endLoopExpr) : "-") + " " + list(n->loopBlock) + ")";
  }
  if (auto *n = dynamic_cast<FunctionDeclStmtNode *>(node)) {
    std::string out = "(function ";
    if (n->package)
      out += std::string("[") + n->package + "] ";
    out += n->nameSpace ? std::string(n->nameSpace) + "::" + n->fnName : std::string(n->fnName);
    // The blank is cut only when there are arguments, because substr(1) on an empty string throws.
    out += " (" + items(n->args).substr(n->args ? 1 : 0) + ") " + list(n->stmts);
    return out + ")";
  }
  // Reached by a null node or a type with no case above, so a new node type shows up in a test's
  // output as this mark.
  return "<?>";
}
} // namespace

std::string dumpTree(StmtNode *head)
{
  std::string out;
  for (StmtNode *walk = head; walk; walk = walk->next)
    out += (walk == head ? "" : " ") + dump(walk);
  return out;
}
