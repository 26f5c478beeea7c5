#include "EventPrinter.h"

#include "EventFormat.h"
#include "ExitStatus.h"
#include "Format.h"
#include "WorkerReport.h"

namespace varnel::host {

void EventPrinter::Begin(const std::string& prefix, const std::string& call, const std::string& operation) {
    prefix_ = prefix;
    call_ = call;
    operation_ = operation;
    headed_ = false;
}

void EventPrinter::End(const std::string& name, HRESULT result) {
    ReportLine(prefix_ + (headed_ ? name : call_) + " -> " + ResultText(result));
}

void EventPrinter::OnHostEvent(const HostEvent& event) {
    if (!headed_) {
        ReportLine(prefix_ + call_);
        headed_ = true;
    }
    ReportLine("  " + FormatHostEvent(event));
    if (event.badPointer) {
        ReportFailure(kExitPluginFault, BadPointerMessage(event, operation_));
    }
}

}  // namespace varnel::host
