/*
 * Groups host calls under the plug-in operation that made them. Begin only stores the texts; the
 * first host call prints the heading.
 */
#include "EventPrinter.h"

#include "EventFormat.h"
#include "ExitStatus.h"
#include "Format.h"

namespace varnel::host {

void EventPrinter::Begin(const std::string& prefix, const std::string& call, const std::string& operation) {
    prefix_ = prefix;
    call_ = call;
    operation_ = operation;
    headed_ = false;
}

void EventPrinter::End(const std::string& name, HRESULT result) {
    // With no host call in between, heading and result share one line; otherwise the short name is
    // enough.
    output_.Line(prefix_ + (headed_ ? name : call_) + " -> " + ResultText(result));
}

void EventPrinter::OnHostEvent(const HostEvent& event) {
    if (!headed_) {
        output_.Line(prefix_ + call_);
        headed_ = true;
    }
    output_.Line("  " + FormatHostEvent(event));
    // The event's own line goes out before the failure.
    if (event.badPointer) {
        output_.Failure(kExitPluginFault, BadPointerMessage(event, operation_));
    }
}

}  // namespace varnel::host
