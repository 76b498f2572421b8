// The scanner of the main script syntax: script text to tokens. Comments are
// "//" to the end of the line and "/* ... */"; a number may start with "."
// before a digit; "namespace" is a keyword.
#pragma once

#include "console/compiler/scannerBase.h"

class CmdScanner : public ScannerBase {
public:
  typedef void (*ErrorReport)(const char *message);

  CmdScanner();
  // Called for an unterminated block comment before the input ends.
  void setErrorReport(ErrorReport report) { mErrorReport = report; }

protected:
  bool skipComment(S32 c) override;

private:
  bool skipBlockComment();

  ErrorReport mErrorReport = nullptr;
};
