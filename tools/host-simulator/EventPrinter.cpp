#include "EventPrinter.h"

#include "ExitStatus.h"
#include "IVarnelHostConsole.h"
#include "IVarnelHostOs.h"
#include "SmcLed.h"
#include "SmcModel.h"
#include "WorkerReport.h"

namespace {

const char* HostCallName(HostCall call) {
    switch (call) {
    case HostCall::GetInterface: return "GetInterface";
    case HostCall::Print: return "Print";
    case HostCall::GetTickCount: return "GetTickCount";
    case HostCall::Sleep: return "Sleep";
    case HostCall::AllocateMemory: return "AllocateMemory";
    case HostCall::FreeMemory: return "FreeMemory";
    case HostCall::GetKernelVersion: return "GetKernelVersion";
    case HostCall::ReadSMBusValue: return "ReadSMBusValue";
    case HostCall::SendSMCMessage: return "SendSMCMessage";
    case HostCall::WriteSMBusValue: return "WriteSMBusValue";
    }
    return "a host operation";
}

// What the plug-in handed over, for the line and the failure message.
const char* BadPointerWhat(HostCall call) {
    switch (call) {
    case HostCall::GetInterface: return "name";
    case HostCall::Print: return "text";
    case HostCall::ReadSMBusValue: return "value pointer";
    case HostCall::SendSMCMessage: return "message buffer";
    default: return "pointer";
    }
}

// "device 0x20 (SMC), register 0x08 (LED states)": the numbers, and the names the console gives
// them where it has any (SMC registers only for the SMC).
void DeviceAndRegister(const HostEvent& event, LineBuffer& line) {
    uint8_t device = static_cast<uint8_t>(event.device);
    line.Text("device ").Hex(event.device, 2);
    if (const char* name = SmbusDeviceName(device)) {
        line.Text(" (").Text(name).Char(')');
    }
    line.Text(", register ").Hex(event.reg, 2);
    const char* reg = device == kSmcSmbusAddress ? SmcRegisterName(static_cast<uint8_t>(event.reg)) : nullptr;
    if (reg != nullptr) {
        line.Text(" (").Text(reg).Char(')');
    }
}

// A name or text from the plug-in: null as null, a bad pointer as such, a long text cut.
void PlugInText(const HostEvent& event, uint32_t shown, LineBuffer& line) {
    if (event.badPointer) {
        line.Text("unreadable ").Text(BadPointerWhat(event.call)).Text(" at ").Pointer(event.plugInPointer);
        return;
    }
    if (event.text == nullptr) {
        line.Text("null");
        return;
    }
    if (event.textLength <= shown) {
        line.Quoted(event.text);
        return;
    }
    // Cut at a character boundary, so that the shown part stays valid UTF-8.
    uint32_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(event.text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    line.QuotedBytes(event.text, cut).Text("... (cut to ").Decimal(cut).Text(" of ");
    line.Text(event.textLength >= kHostTextLimit ? "at least " : "").Decimal(event.textLength).Text(" bytes)");
}

}  // namespace

void EventPrinter::Begin(const char* prefix, const char* call, const char* operation) {
    TextCopy(prefix_, sizeof(prefix_), prefix);
    TextCopy(call_, sizeof(call_), call);
    TextCopy(operation_, sizeof(operation_), operation);
    headed_ = false;
}

void EventPrinter::End(const char* name, HRESULT result) {
    LineBuffer line;
    line.Text(prefix_).Text(headed_ ? name : call_).Text(" -> ").Result(result);
    ReportLine(line);
}

void EventPrinter::OnHostEvent(const HostEvent& event) {
    if (!headed_) {
        LineBuffer heading;
        heading.Text(prefix_).Text(call_);
        ReportLine(heading);
        headed_ = true;
    }
    LineBuffer line;
    line.Text("  ");
    Format(event, line);
    ReportLine(line);
    if (event.badPointer) {
        LineBuffer message;
        message.Text("the plug-in handed the host's ").Text(HostCallName(event.call)).Text(" an unreadable ");
        message.Text(BadPointerWhat(event.call)).Text(" (").Pointer(event.plugInPointer).Text(") in ");
        message.Text(operation_);
        ReportFailure(kExitPluginFault, message.Data());
    }
}

void EventPrinter::Format(const HostEvent& event, LineBuffer& line) {
    switch (event.call) {
    case HostCall::GetInterface:
        line.Text("GetInterface(");
        PlugInText(event, kHostTextCopy, line);
        line.Text(") -> ");
        line.Text(event.pointer == nullptr ? "null (no such service)"
                  : TextEqual(event.text, kVarnelHostOsName) ? kVarnelHostOsName
                                                             : kVarnelHostConsoleName);
        break;
    case HostCall::Print:
        line.Text("Print(");
        PlugInText(event, kPrintShownBytes, line);
        line.Text(")");
        if (event.result != S_OK) {
            line.Text(" -> ").Result(event.result);
        }
        break;
    case HostCall::GetTickCount:
        line.Text("GetTickCount() -> ").Decimal(event.value);
        break;
    case HostCall::Sleep:
        line.Text("Sleep(").Decimal(event.value).Text(")");
        break;
    case HostCall::AllocateMemory:
        line.Text("AllocateMemory(").Decimal(event.value).Text(") -> ");
        line.Text(event.pointer != nullptr ? "a block" : "null");
        break;
    case HostCall::FreeMemory:
        line.Text(event.pointer != nullptr ? "FreeMemory(a block)" : "FreeMemory(null)");
        break;
    case HostCall::GetKernelVersion:
        line.Text("GetKernelVersion() -> ").Decimal(event.value);
        break;
    case HostCall::ReadSMBusValue:
        line.Text("ReadSMBusValue(");
        DeviceAndRegister(event, line);
        line.Text(event.word ? ", word" : ", byte");
        if (event.badPointer) {
            line.Text(", unreadable value pointer at ").Pointer(event.plugInPointer);
        } else if (event.plugInPointer == nullptr) {
            line.Text(", null");
        }
        line.Text(") -> ");
        if (event.result == S_OK) {
            line.Hex(event.value, event.word ? 4 : 2).Text(", ");
        }
        line.Result(event.result);
        break;
    case HostCall::SendSMCMessage:
        line.Text("SendSMCMessage(");
        if (event.badPointer) {
            line.Text("unreadable message buffer at ").Pointer(event.plugInPointer);
        } else {
            line.Text("request, reply");
        }
        line.Text(") -> ").Result(event.result).Text(event.badPointer ? "" : ", not emulated");
        break;
    case HostCall::WriteSMBusValue:
        line.Text("WriteSMBusValue(");
        DeviceAndRegister(event, line);
        line.Text(event.word ? ", word " : ", byte ").Hex(event.value, event.word ? 4 : 2).Text(") -> ");
        line.Result(event.result);
        if (event.device == kSmcSmbusAddress) {
            char consequence[kSmcConsequenceCapacity];
            if (SmcWriteConsequence(static_cast<uint8_t>(event.reg), event.value, consequence, sizeof(consequence))) {
                line.Text("; on a console this ").Text(consequence);
            }
        } else {
            line.Text(SmbusDeviceName(static_cast<uint8_t>(event.device)) != nullptr ? ", not emulated"
                                                                                     : ", no such device");
        }
        break;
    }
}
