#pragma once

// Appends "text\n" to "log.txt" in the user folder. Any thread may call it;
// "LogMutex" keeps lines whole. The file is opened and closed per line so the
// log survives a crash up to its last line.
void LogMessage(const char* text);
// printf-style form of LogMessage.
void LogMessagef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Deletes "log.txt" (every engine start-up does, before its first line).
void ClearLogFile();
