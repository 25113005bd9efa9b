#pragma once
// The grammar of an access log line, for the transport's tests and those of the real
// program.

namespace orv::test {

// One access log line (combined log format and the time taken in microseconds): client,
// identity, user, [time], "request line", status, bytes or "-", "referer", "user
// agent", microseconds. Inside quotes only escaped quotes and backslashes; no control
// byte and no byte from 0x7F up anywhere.
inline constexpr const char* kAccessLogLinePattern =
    R"re(([\x21\x23-\x5B\x5D-\x7E]+) - ((?:[\x21\x23-\x5B\x5D-\x7E]|\\["\\]|\\x[0-9A-F]{2})+) )re"
    R"re(\[(\d{2}/[A-Z][a-z]{2}/\d{4}:\d{2}:\d{2}:\d{2} \+0000)\] )re"
    R"re("((?:[\x20\x21\x23-\x5B\x5D-\x7E]|\\["\\]|\\x[0-9A-F]{2})*)" (\d{3}) (\d+|-) )re"
    R"re("((?:[\x20\x21\x23-\x5B\x5D-\x7E]|\\["\\]|\\x[0-9A-F]{2})*)" )re"
    R"re("((?:[\x20\x21\x23-\x5B\x5D-\x7E]|\\["\\]|\\x[0-9A-F]{2})*)" (\d+))re";

}  // namespace orv::test
