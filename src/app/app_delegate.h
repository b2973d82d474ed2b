#pragma once
// What runs at launch: the data files into the settings, the plugins configuration and the
// globals it sets, the mission manager, the start-up settings, the digest check and the first
// scene (a LoadingCFG). Also the seams the loading screens reach through for parts that other
// folders provide (the network dialog, the full-screen advertisement, ending the process).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
}  // namespace engine

struct LaunchOptions {
  std::string backendUrl;     // replaces the build's backend address when set
  std::string configBaseUrl;  // replaces the build's configuration base (ends in "/") when set
  std::optional<long> seed;   // replaces the time as the random seed
  // File name → expected MD5; the build's digests when empty.
  std::map<std::string, std::string> digests;
  // Create the drawing surface named "mzo" when the engine has none (the window program has one).
  std::function<void(const char* title)> createSurface;
};

class AppDelegate {
 public:
  // Copies the eleven data files into the settings store, once per process.
  static void parserDB();
  // The prepared plugins configuration as styled JSON text (a new default avatar per call).
  static std::string plugins();
  // The host's synchronous "plugins" request. On the game thread: parserDB() then plugins().
  // From any other thread: the text plugins() prepared (waiting for launch to prepare it the
  // first time), with the re-run of its steps posted to the game thread.
  static std::string hostPlugins();
  // Launch steps 1 … 8. Returns the first scene, run by the caller, or null after a digest
  // mismatch (the process has been told to end with status 1).
  static engine::Scene* applicationDidFinishLaunching(const LaunchOptions& options = {});
  static void applicationDidEnterBackground();
  static void applicationWillEnterForeground();

  // The first data file whose bytes do not match its digest, checked in file-name order; "" when all match.
  static std::string firstMismatch(const std::map<std::string, std::string>& digests);
  static std::map<std::string, std::string> builtDigests();
  // The configuration base in force (build setting or LaunchOptions::configBaseUrl).
  static const std::string& configBaseUrl();
  static void setConfigBaseUrl(const std::string& base);
  static void resetForTests();
};

namespace app {

// Ends the engine and the process with this status (flushing the settings first). Tests replace it.
void exitGame(int status);
void setExitHandler(std::function<void(int status)> handler);

// The network dialog: one at a time, tagged 1021 on `parent`; its only action calls `quit`.
using NetworkDialogFactory = std::function<engine::Node*(std::function<void()> quit)>;
void setNetworkDialogFactory(NetworkDialogFactory factory);
NetworkDialogFactory& networkDialogFactory();
engine::Node* createNetworkDialog(std::function<void()> quit);

// The full-screen advertisement, prepared for a location ("Startup").
void setFullScreenAdvert(std::function<void(const std::string& location)> advert);
void prepareFullScreenAdvert(const std::string& location);

// The number of missions (TaskManger::getTotalTaskCount()); 0 until the mission engine is built in.
int missionCount();
void createMissionManager();

// Fills the scene table: the loading screens, and stand-ins for targets not built yet.
void fillSceneTable();

}  // namespace app
