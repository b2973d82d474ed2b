#pragma once
// Record and replay of a whole run: everything that enters the game from outside (the launch
// seed, the settings and files of the writable folder at start, every frame's time step,
// touches and keys, the shell's commands that reach into the game, messages from the host
// shell, what the network answered, the clocks) is written as JSON lines with the place it
// was delivered; a replay feeds it back headless, without the host or the network, and ends
// where the record ended. The file format is in README.md.
#include <memory>
#include <string>

#include <json/value.h>

namespace replay {

// The answers of "tree", "ledger" and "missions", compared between a run and its replay.
Json::Value finalAnswers();

// --- recording ---
// `launch` holds "seed", "scene", "backend", "static". The writable folder must be set; its
// settings and files are read now. False (with why) when the file cannot be written.
bool startRecording(const std::string& path, const Json::Value& launch, std::string& why);
// Notes the frame size now (the first scene is about to be made for it).
void noteFrameSize();
// Takes the final answers now (the first call wins): the director calls it as the game ends.
void takeFinal();
// Writes the closing line (with the final answers, which it returns) and removes every hook.
Json::Value stopRecording();

// --- replay ---
class Record;
// Shared with the hooks: a worker that is answering a request keeps it alive.
using RecordPtr = std::shared_ptr<Record>;

// Reads the whole file; null with "FILE:LINE: why" for a damaged one.
RecordPtr loadRecord(const std::string& path, std::string& why);
const Json::Value& launchOf(const Record& record);
// The frame (window) size the recorded run started with; false when the record names none.
bool startFrameSize(const Record& record, float& width, float& height);
// Writes the recorded settings and files into the (fresh) writable folder.
bool restoreStart(const Record& record, std::string& why);
// Installs the hooks; call before the first scene is made.
void beginReplay(const RecordPtr& record);
// Feeds the record to the running game until its closing line. 0 when the replay held (the
// final answers equal the recorded ones), 1 with why otherwise.
int playReplay(Record& record, std::string& why);
// The verdict once the game ends (from playReplay, or as the game exits on its own): 0 when
// the whole record was played and the final answers equal the recorded ones.
int concludeReplay(Record& record, std::string& why);
// The final answers the replay took.
const Json::Value& replayFinal(const Record& record);

}  // namespace replay
