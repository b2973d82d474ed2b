#pragma once
// Where the bridge's outgoing envelopes go: JNI on the phone, the desktop host shell on
// Linux, a recording host in tests. deliver() runs synchronously on the sending thread; the
// host answers later (any thread) through Dispather::receiveEnvelope or Dispather::receive.
#include <string>

class HostChannel {
 public:
  virtual ~HostChannel() = default;
  virtual void deliver(const std::string& envelope) = 0;
};
