/*
 * Takes ownership of exception records, shows them in a box when the flags allow, and writes them
 * to a log file at once, at destruction or not at all. The script function at the end loads the
 * flags from the settings tree, so that tree must be filled first. InterpretException is the entry
 * for a record; it either frees the record itself or leaves it in mQueue for the destructor.
 * Failures of the log itself go to ReportLogFailure instead of back into this path.
 */
#include "game/Utilities/exceptionHandler.h"

#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Utilities/XMLSettings.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"

namespace KVG {

namespace {

// Error codes below this are errors, above it warnings; it is never shown.
constexpr S32 kWarningThreshold = 18;

// The one handler, alive from before the entry point to the end of the process.
ExceptionHandler gExceptionHandler;

} // namespace

ExceptionHandler::ExceptionHandler()
    : mLogDuringRunTime(false), mLogOnClose(false), mShowErrors(false), mReportWarnings(false),
      mLogFileName("error_log.txt"), mAppendCount(0)
{
}

ExceptionHandler::~ExceptionHandler()
{
  // The queued records go to the log now; after the first failure to write
  // the rest are only freed.
  bool writing = true;
  // Each pass takes the front record off the queue before freeing it, so the loop ends and the
  // records are written in the order they were queued.
  while (ListNode *node = mQueue.GetFirst()) {
    Exception *record = static_cast<Exception *>(node->value);
    mQueue.Remove(record);
    if (writing) {
      // An exception leaving a destructor would end the program, so a failed write is caught here
      // and turned into a report.
      try {
        AppendToLog(record);
      } catch (Exception *failure) {
        ReportLogFailure(NewWrappedException("KVG::ExceptionHandler::~ExceptionHandler", __FILE__, failure));
        writing = false;
      }
    }
    delete record;
  }
}

void ExceptionHandler::LoadSettings(bool hideErrors)
{
  if (!gXMLSettings)
    return;
  XMLElement *node = gXMLSettings->FindElement("application/exceptionhandler");
  XMLElement *finalNode = node ? node->FindChild("final") : nullptr;
  if (!finalNode)
    return;

  // Reached only when the "final" node exists; without it the errors flag keeps its old value,
  // whatever the argument says.
  mShowErrors = !hideErrors;
  const struct {
    const char *key;
    bool *flag;
  } keys[] = {
      {"reportwarnings", &mReportWarnings},
      {"logduringruntime", &mLogDuringRunTime},
      {"logonclose", &mLogOnClose},
  };
  // A key that is absent leaves its flag as it was.
  for (const auto &k : keys)
    if (XMLElement *value = finalNode->FindChild(k.key))
      *k.flag = value->GetBool();
}

void ExceptionHandler::InterpretException(Exception *exception)
{
  if (!exception)
    exception = NewException("KVG::ExceptionHandler::InterpretException", __FILE__, __LINE__,
                             "A thrown exception was NULL. Cannot be interpreted.", 1);

  // The box comes first because the branches below may delete the record.
  Show(exception);
  // Logging at run time wins over logging on close, so with both flags set a record is written
  // once and never queued.
  if (mLogDuringRunTime) {
    try {
      AppendToLog(exception);
    } catch (Exception *failure) {
      ReportLogFailure(failure);
    }
    // Runs after a failed append too: the failure is a separate record with its own owner.
    delete exception;
  } else if (mLogOnClose) {
    mQueue.PushBack(exception);
  } else {
    delete exception;
  }
}

void ExceptionHandler::Show(const Exception *exception)
{
  const S32 code = exception->GetCode();
  // Both comparisons are strict. Code 5 can only be an error and code 20 only a warning, while 18,
  // zero and negative codes show no box.
  const bool error = mShowErrors && code > 0 && code < kWarningThreshold;
  const bool warning = mReportWarnings && code > kWarningThreshold;
  if (error || warning)
    Platform::alertOk(code < kWarningThreshold ? "Error" : "Warning", GetErrorString(exception).CStr());
}

void ExceptionHandler::ReportLogFailure(Exception *failure)
{
  Show(failure);
  if (Con::isActive())
    Con::errorf("%s", failure->GetInnermostMessage().CStr());
  delete failure;
}

KVString ExceptionHandler::GetErrorString(const Exception *exception) const
{
  if (!exception)
    KVG_THROW("KVG::ExceptionHandler::GetErrorString", "The exception was NULL. Cannot create an error string.", 1);

  KVString text("{\n\t");
  text += exception->GetInnermostFunction();
  text += "\n\t";
  text += exception->GetInnermostFile();
  text += ", Line ";
  // Adding the line number to an empty KVString turns it into text.
  text += KVString() + exception->GetInnermostLine();
  text += "\n\n\t";
  text += exception->GetInnermostMessage();
  text += "\n\n\tCall Stack: ";
  text += exception->GetCallStack();
  text += "\n}\n";
  return text;
}

void ExceptionHandler::AppendToLog(const Exception *exception)
{
  if (!exception)
    KVG_THROW("KVG::ExceptionHandler::AppendToLog",
              "The supplied exception was NULL. Cannot append to the log file.", 1);

  // The count rises only after ClearLog succeeds, so a failed clear is tried again by the next
  // append. Once it is above zero the file is only opened for appending, which keeps the earlier
  // records of the run.
  if (mAppendCount == 0) {
    try {
      ClearLog();
    } catch (Exception *e) {
      KVG_RETHROW("KVG::ExceptionHandler::AppendToLog", e);
    }
  }
  mAppendCount++;

  const KVString text = GetErrorString(exception);
  std::FILE *file = std::fopen(mLogFileName.CStr(), "a");
  if (!file)
    KVG_THROW("KVG::ExceptionHandler::AppendToLog",
              KVString("Cannot open ") + mLogFileName + " for writing. Cannot append to the end of the file.", 10);
  std::fputc('\n', file);
  std::fputs(text.CStr(), file);
  std::fputc('\n', file);
  std::fclose(file);
}

void ExceptionHandler::ClearLog()
{
  std::FILE *file = std::fopen(mLogFileName.CStr(), "w");
  if (!file)
    KVG_THROW("KVG::ExceptionHandler::ClearLog", KVString("Cannot open ") + mLogFileName + " to log exceptions.", 10);
  std::fputc(' ', file);
  std::fclose(file);
}

} // namespace KVG

ConsoleFunction(kvgBuildExceptionHandler, void, 2, 2, "")
{
  // The console checks for exactly one argument; argv[0] is the function's name, so argv[1] is the
  // hide-errors flag.
  KVG::ExceptionHandler::GetSingleton()->LoadSettings(dAtob(argv[1]));
}
