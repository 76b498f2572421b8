// KVG::ExceptionHandler: where the top-level guards hand KVG::Exception
// records. A record is shown in a box by its code (codes 1 to 17 as errors,
// above 18 as warnings, when the settings allow), then appended to the log
// file, queued for the log until shutdown, or discarded.
//
// The one handler is a static object: it exists before the program starts
// and is destroyed when the process ends, after every manager. Until
// kvgBuildExceptionHandler loads its settings, all flags are off and every
// record is deleted without a trace.
#pragma once

#include "game/Utilities/Exception.h"
#include "game/Utilities/singleton.h"
#include "src/kvg/List.h"

namespace KVG {

class ExceptionHandler : public Singleton<ExceptionHandler> {
public:
  ExceptionHandler();
  // Writes the queued records to the log, then frees them.
  ~ExceptionHandler() override;

  // From "application/exceptionhandler/final" of the settings tree: show
  // errors becomes !hideErrors, and the keys "reportwarnings",
  // "logduringruntime" and "logonclose" set their flags when present.
  // Nothing changes without the tree or the node.
  void LoadSettings(bool hideErrors);

  // Takes ownership of the record (null is replaced by a record saying so).
  void InterpretException(Exception *exception);
  // The error text: the innermost function, file, line and message and the
  // call stack. Throws for a null record.
  KVString GetErrorString(const Exception *exception) const;
  // Appends "\n", the error text and "\n" to the log file; the first append
  // of a run empties the file first. Throws when the file cannot be opened.
  void AppendToLog(const Exception *exception);
  // Leaves a single space in the log file; throws when it cannot be opened.
  void ClearLog();

  bool GetLogDuringRunTime() const { return mLogDuringRunTime; }
  bool GetLogOnClose() const { return mLogOnClose; }
  bool GetShowErrors() const { return mShowErrors; }
  bool GetReportWarnings() const { return mReportWarnings; }
  S32 GetQueuedCount() const { return mQueue.GetCount(); }
  const KVString &GetLogFileName() const { return mLogFileName; }

private:
  // The box of a record, when its code and the flags call for one.
  void Show(const Exception *exception);
  // A failure of the logging is shown by its code and reported on the
  // console, never logged: a log that cannot be written would otherwise
  // report itself without end. Takes ownership.
  void ReportLogFailure(Exception *failure);

  bool mLogDuringRunTime;
  bool mLogOnClose;
  bool mShowErrors;
  bool mReportWarnings;
  // Owned records waiting for the log.
  List mQueue;
  KVString mLogFileName;
  S32 mAppendCount;
};

} // namespace KVG
