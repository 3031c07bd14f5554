#pragma once

#include <QString>

#include <memory>
#include <optional>

// What runs a reply script in the reader page; implemented by the reader
// screen. Called on the main thread only. The screen runs the script in the
// page's main world, and only while the main frame still shows the page it
// loaded from its launch address; otherwise it drops it. A reply queued
// before the screen went away still reaches the page as long as the caller
// is alive: every queued reply holds its caller.
class ReaderPageCaller
{
public:
    virtual ~ReaderPageCaller() = default;
    // script is `name("…")` or `name()` (see ReaderPageReply::script).
    virtual void runPageScript(const QString &script) = 0;
};

// The one way of answering the reader page: a later call of one of its script
// functions with one text argument, or none.
namespace ReaderPageReply {

// A dotted chain of script identifiers ("fn", "reader.ui.onToken"); anything
// else could run more than a call, so it is never sent.
bool isValidFunctionName(const QString &name);
// `name(<value as a JSON string literal>)`, or `name()` without a value;
// nothing for a name that is not valid.
std::optional<QString> script(const QString &name, const std::optional<QString> &value);
// Queues the call on the main queue (also when already there, so it reaches
// the page after the command's own call has returned). A name that is not
// valid is logged and dropped; so is a call without a caller. The caller is
// always released on the main thread: pass the last copy a worker holds.
void send(std::shared_ptr<ReaderPageCaller> caller, const QString &name, const std::optional<QString> &value);

} // namespace ReaderPageReply
