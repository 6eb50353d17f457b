/*
 * Sets up the process's two writers over the standard descriptors, both constant-initialised.
 */
#include "meshvane/driver/console.h"

#include <unistd.h>

#include "platform/streams/report_output.h"

namespace meshvane {
namespace {

constinit platform::DescriptorOutput outputSink(STDOUT_FILENO);
constinit platform::DescriptorOutput errorSink(STDERR_FILENO);
char outputBuffer[1 << 13];
constinit TextWriter output(outputSink, outputBuffer);
// Has no buffer of its own; `&output` is the writer flushed before each message.
constinit TextWriter errors(errorSink, {}, &output);

}  // namespace

TextWriter& Output() { return output; }
TextWriter& Errors() { return errors; }

}  // namespace meshvane
