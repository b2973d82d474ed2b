#pragma once
// The recorder (startRecording, stopRecording in replay.h): hooks on the engine's seams that
// write everything entering the game to the record file, line by line, as the game meets it.

namespace replay {

// Each false when no recording runs.
bool noteRecordedFrameSize();
bool takeRecordedFinal();

}  // namespace replay
