// The WinINet calls of the score service's HTTP exchange.
//
// Handles nest as in WinINet: a session (InternetOpenA) holds the agent, proxy choice and
// time-outs; a connection (InternetConnectA) the host and port; a request (HttpOpenRequestA) the
// verb and path. HttpSendRequestA returns once the reply's status line and headers are in;
// InternetReadFile then hands out the body as it arrives. Time-outs set on a session or
// connection apply to the handles opened from it afterwards.
//
// Threads: a request handle belongs to the thread that uses it; different handles may be used
// on different threads at once.
#pragma once

#include "platform/win32/windows.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;
typedef uintptr_t DWORD_PTR;

#define INTERNET_OPEN_TYPE_PRECONFIG 0  // the system's proxy settings (http_proxy and the like)
#define INTERNET_OPEN_TYPE_DIRECT 1  // no proxy

#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_SERVICE_HTTP 3

#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000
#define INTERNET_FLAG_SECURE 0x00800000

// Time-outs in milliseconds (a DWORD). Connecting gives up after the connect time-out. Once
// connected, HttpSendRequestA waits at most the receive time-out for the reply's headers, and
// each InternetReadFile at most the receive time-out for its first byte. The values in force
// when a call starts apply to it, so a caller may shorten them between reads.
#define INTERNET_OPTION_CONNECT_TIMEOUT 2
#define INTERNET_OPTION_RECEIVE_TIMEOUT 6

#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_FLAG_NUMBER 0x20000000

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass,
                        DWORD flags);
HINTERNET InternetConnectA(HINTERNET session, LPCSTR serverName, INTERNET_PORT serverPort,
                           LPCSTR userName, LPCSTR password, DWORD service, DWORD flags,
                           DWORD_PTR context);
HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                           LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// Sends the request with the given extra header lines ("Name: value", CR LF separated) and body.
// No Content-Type is sent unless a header line gives one. FALSE when no reply came.
BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
// HTTP_QUERY_STATUS_CODE, as a number (with HTTP_QUERY_FLAG_NUMBER, into a DWORD) or as text.
BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength,
                    DWORD* index);
// Reads up to toRead bytes of the body; *read = 0 with TRUE at its end. FALSE when the
// transfer failed or timed out.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, DWORD* read);
BOOL InternetSetOptionA(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetCloseHandle(HINTERNET handle);
