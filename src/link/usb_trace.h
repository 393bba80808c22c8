// The USB trace: a recording layer around the UsbApi table. Every call made through the table it
// returns (bus search, open, set configuration, claim, release, close, each bulk write and read)
// goes on to the table it wraps and is written to a capture file in the classic pcap format,
// link type 220 (Linux usbmon, memory-mapped header), as the kernel's usbmon would show the same
// transfers, so that Wireshark and tshark open it. Each record goes to the file as it is made: a
// program that crashes leaves a trace that ends with its last call.
//
// Record layout (64-byte usbmon header, then data):
// - a bulk transfer is a submission ('S', status -EINPROGRESS) and a completion ('C', status 0
//   or the library's -errno), bus and device number, endpoint 0x02 or 0x81; the request bytes
//   ride on the OUT submission, the reply bytes on the IN completion; the submission's length
//   is the length asked for, the completion's what was transferred; the time-out (ms) is kept in
//   the submission's interval field;
// - setting the configuration is the control transfer SET_CONFIGURATION that goes on the wire;
// - the calls that send nothing (bus search, open, claim, release, close) are one completion
//   each on control endpoint 0x80, status the call's result (0 or -errno), whose data is a short
//   text naming the call ("usb_claim_interface 0").
// Nothing else goes in: the bytes the user sent and received, and when.
#pragma once

#include <string>
#include <vector>

#include "link/usb_functions.h"

namespace tessaly {

inline constexpr const char* kTraceVariable = "TESSALY_TRACE";

// Starts recording into a new file at `path` (created 0600; an existing regular file of the
// user's own is replaced; anything else, a symbolic link included, another user's file or one
// of the run's inputs, is refused) and returns the recording
// table over `inner`. Null, with `error` set, when the file cannot be written. One trace per
// process: a second start ends the first.
const UsbApi* StartUsbTrace(const UsbApi& inner, const std::string& path, std::string* error);
// Ends recording and closes the file; the recording table then passes calls straight on.
void StopUsbTrace();

// tessaly-cli --trace FILE: asks for a trace before the library is loaded; it takes the place of
// TESSALY_TRACE.
void RequestUsbTrace(const std::string& path);

// The files the run reads (tessaly-cli's arguments): a trace asked for at one of them is refused,
// so that it never takes the place of a firmware file that is then sent.
void SetRunInputs(std::vector<std::string> paths);

// The table the programs use: `api` itself, or, when a trace was asked for (RequestUsbTrace or
// TESSALY_TRACE), the recording table over it. A trace that cannot be written costs one warning
// line on stderr, and the program runs on untraced.
const UsbApi* TraceIfAsked(const UsbApi& api);

}  // namespace tessaly
