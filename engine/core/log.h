#pragma once

// Appends "text\n" to "log.txt" in the user folder. Any thread may call it;
// "LogMutex" keeps lines whole. The file stays open between lines and each
// line goes out in one write call, so a crash loses no line that was logged.
// Without a user folder (none set, or it could not be made) lines go to
// standard error: nothing is written outside the user's folders.
void LogMessage(const char* text);
// printf-style form of LogMessage.
void LogMessagef(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Deletes "log.txt" (every engine start-up does, before its first line).
void ClearLogFile();
