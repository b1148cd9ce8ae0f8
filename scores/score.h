// The score library: settings from "info.xml", the masked life and score counters, the version,
// build and cipher-key texts, the hardware identifier, its own text table and the two requests
// to the online score service.
//
// Threads: everything here is called on the main thread. The two requests run on worker threads
// of their own (one of each kind at a time); their busy flags are the only thing the main thread
// reads from them (ScoreGetTableReply).
#pragma once

#include "platform/win32/windows.h"

#include <string>

class znCharSet;

// Reason 0, first call of the process: text table, settings, the agent's application-data
// folder. Reason 1, last call: waits a short while for running requests, then frees the request
// buffer (a request still running keeps its own buffer alive). Other reasons do nothing.
BOOL ScoreLibMain(int reason, znCharSet* charset, void* ignored);

// Reads "ScoreSettings" from an XML file with the root "root"; E_FAIL (every setting as it was)
// when the file, the root or the element is missing.
HRESULT ScoreReadSettings(const char* path);

// The game's counters, kept masked in memory; reads give the plain values.
void ScoreResetCounters(int lives, int score);
int ScoreGetLives();
int ScoreGetScore();
void ScoreAddLives(int delta);
void ScoreAddScore(int delta);

int ScoreUseOnline();
int ScoreUseCheats();

HRESULT ScoreSetVersion(const char* text);
const char* ScoreGetVersion();
const char* ScoreGetBuild();

// S_OK, or E_FAIL (key unchanged) unless the text has exactly 16 characters.
HRESULT ScoreSetKey(const char* key);

// "<label byte sum>s<serial in hex>" from the system volume; when that cannot be read,
// "<hash of the current directory in hex>e<error code>", so no local path leaves the machine.
std::string ScoreGetHardwareId();

// The score library's text table: the narrow text (or the name itself) and the wide text (or
// "NONE") of a name.
const char* ScoreGetText(const char* name);
const WCHAR* ScoreGetTextW(const char* name);

// The two online requests. Each returns E_FAIL while one of its kind runs.
HRESULT ScoreRequestTable(const char* query);
HRESULT ScoreSend(const char* query);
// The table reply (plain XML text) once no table request runs; null while one runs; the empty
// text before any request.
const char* ScoreGetTableReply();

// The score cipher (triple DES, ECB). ScoreEncrypt zero-pads the NUL-terminated text in buffer to
// (length / 128 + 1) * 128 bytes and enciphers them in place, returning that size; 0 (buffer
// unchanged) when the key is not 16 characters, the padded text does not fit capacity or the
// cipher cannot be set up.
int ScoreEncrypt(const char* key, char* buffer, int capacity);
// Deciphers length bytes in place (whole 8-byte blocks; a shorter tail stays as it is); returns
// length, or 0 when the cipher cannot be set up.
int ScoreDecrypt(const char* key, char* buffer, int length);

// One HTTP exchange with the score service: POSTs the first *length bytes of buffer (GET when
// *length is 0) to path on the configured host, and reads the reply into buffer (at most
// capacity - 1 bytes), setting *length. S_OK only for a 2xx reply read to its end or to the
// capacity; otherwise E_FAIL with buffer and *length unchanged.
HRESULT ScoreServerRequest(const char* path, char* buffer, int* length, int capacity);

// Worker entry points of the two requests.
DWORD ScoreTableThreadProc(LPVOID context);
DWORD ScoreSendThreadProc(LPVOID context);
