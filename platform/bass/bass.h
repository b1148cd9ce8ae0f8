// The audio library calls the game makes: samples, tracker modules, file and URL streams,
// attributes, slides, syncs, tags, global volumes and pause of all output.
//
// Output is 44100 Hz stereo. Callbacks (syncs, download status) come from the library's own
// threads, never from inside a call the game made; see each typedef below.
#pragma once

#include "platform/win32/windows.h"

#include <cstdint>

typedef uint64_t QWORD;

typedef DWORD HSAMPLE;  // a loaded sample
typedef DWORD HCHANNEL;  // a playback of a sample
typedef DWORD HMUSIC;  // a tracker module, itself a channel
typedef DWORD HSTREAM;  // a file or URL stream, itself a channel
typedef DWORD HSYNC;

// The version this library answers to: 2.3 in the high word.
#define BASSVERSION 0x0203

// Error codes of BASS_ErrorGetCode.
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_FILEOPEN 2
#define BASS_ERROR_DRIVER 3
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_FORMAT 6
#define BASS_ERROR_POSITION 7
#define BASS_ERROR_INIT 8
#define BASS_ERROR_START 9
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_NOCHAN 18
#define BASS_ERROR_ILLTYPE 19
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_NOPLAY 24
#define BASS_ERROR_NOTAVAIL 37
#define BASS_ERROR_DECODE 38
#define BASS_ERROR_FILEFORM 41
#define BASS_ERROR_UNKNOWN -1

// BASS_SetConfig / BASS_GetConfig options: global volumes 0..100 per kind of channel.
#define BASS_CONFIG_GVOL_SAMPLE 4
#define BASS_CONFIG_GVOL_STREAM 5
#define BASS_CONFIG_GVOL_MUSIC 6

// Sample, channel and module flags.
#define BASS_SAMPLE_LOOP 4
#define BASS_SAMPLE_OVER_POS 0x20000  // a full sample takes over its longest-playing channel
#define BASS_MUSIC_LOOP BASS_SAMPLE_LOOP
#define BASS_MUSIC_RAMP 0x200  // volume ramping against clicks
// Stream flags.
#define BASS_STREAM_STATUS                                                                         \
    0x800000  // URL streams pass each response header line to the DOWNLOADPROC

// BASS_ChannelSetSync types.
#define BASS_SYNC_END 2  // the channel played to its end (not stop or free)
#define BASS_SYNC_META 4  // new metadata on a URL stream
#define BASS_SYNC_ONETIME 0x80000000  // flag: the sync is removed once it has fired

// BASS_ChannelGetTags types.
#define BASS_TAG_ICY 4  // response header lines, each NUL-ended, one more NUL after the last
#define BASS_TAG_META 5  // the current metadata text ("StreamTitle='...';...")

// BASS_ChannelIsActive results.
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2  // a URL stream waiting for data
#define BASS_ACTIVE_PAUSED 3

// Attribute values that leave the attribute as it is; volume -2 in a slide fades to silence and
// then stops the channel, whose volume is back at its old value for the next play.
#define BASS_ATTRIB_LEAVE -1
#define BASS_PAN_LEAVE -101
#define BASS_SLIDE_TO_SILENCE -2

struct BASS_SAMPLE {
    DWORD freq;  // default frequency, Hz
    DWORD volume;  // default volume 0..100
    int pan;  // default pan -100..100
    DWORD flags;
    DWORD length;  // bytes of 16-bit data
    DWORD max;  // simultaneous playbacks
    DWORD chans;  // 1 mono, 2 stereo
};

// Runs on the library's sync thread. data: 0 for an end; for metadata, 0 as well.
typedef void SYNCPROC(HSYNC handle, DWORD channel, DWORD data, void* user);
// Runs on the URL stream's connection thread: each response header line as text with length 0
// (with BASS_STREAM_STATUS), the received bytes with their length, and null with 0 at the end.
typedef void DOWNLOADPROC(const void* buffer, DWORD length, void* user);

DWORD BASS_GetVersion();
int BASS_ErrorGetCode();

// device 1 is the sound output, 0 the no-sound device, which accepts every call and plays in
// real time into nothing. win and clsid are accepted and not used.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);
BOOL BASS_Free();
BOOL BASS_Start();  // starts output, or resumes it after BASS_Pause / BASS_Stop
BOOL BASS_Stop();  // halts output; channels keep their places
BOOL BASS_Pause();  // pauses output; channels keep their places

BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);  // -1 for an unknown option

// mem: file points at memory of length bytes (copied); else file is a path and offset/length
// give a region of it (length 0: to the end of the file).
HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max,
                        DWORD flags);
BOOL BASS_SampleFree(HSAMPLE handle);
BOOL BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info);
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew);

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags,
                      DWORD freq);
BOOL BASS_MusicFree(HMUSIC handle);

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// http and https only. Blocks until the stream's format is known or the connection fails.
HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc,
                             void* user);
BOOL BASS_StreamFree(HSTREAM handle);

// freq in Hz (100..100000), volume 0..100, pan -100..100; -1, -1 and -101 leave each.
BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan);
BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan);
// Moves each attribute to its value over time ms; -1, -1 and -101 leave it.
BOOL BASS_ChannelSlideAttributes(DWORD handle, int freq, int volume, int pan, DWORD time);
DWORD BASS_ChannelSetFlags(DWORD handle, DWORD flags);  // BASS_SAMPLE_LOOP; returns -1 on failure
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
// Modules: low word the order, high word the row. Others: bytes of 16-bit data from the start.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos);
QWORD BASS_ChannelGetPosition(DWORD handle);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
// The text stays valid until the next call for the same channel and type, or the channel's end.
const char* BASS_ChannelGetTags(DWORD handle, DWORD tags);
