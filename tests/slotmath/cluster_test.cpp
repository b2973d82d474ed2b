// scripts/par-cluster on a real Slurm: a one-node cluster on the address the host name resolves
// to (its own munge key and socket, slurmctld and slurmd, configuration and state in a temporary
// folder), a run of 10^8 spins as 8 array tasks, one of which fails once and is submitted again,
// and a merged sheet that must equal, byte for byte, the sheet of one process with the same seed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/requires.h"

namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Ran {
  int code = -1;
  std::string out;  // standard output and error together
};

Ran sh(const std::string& cmd) {
  Ran r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text, fs::perms mode) {
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, mode);
}

std::string program(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
    const std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// The address this machine's own name resolves to, the first IPv4 one, as Slurm picks it: with
// NoInAddrAny and NoCtldInAddrAny the daemons listen there and nowhere else. That is 127.0.0.1
// only where /etc/hosts says so; Debian's installer maps the name to 127.0.1.1.
std::string own_address(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

// A port nobody listens on now at `address` (the kernel's pick for a socket bound to port 0).
int free_port(const std::string& address) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    close(s);
    return -1;
  }
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// The daemons, started in the foreground as children of the test and stopped by their pids.
struct Cluster {
  fs::path dir;
  std::vector<pid_t> pids;

  pid_t start(const std::vector<std::string>& argv, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = open((dir / log).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      setenv("SLURM_CONF", (dir / "slurm.conf").c_str(), 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    if (pid > 0) pids.push_back(pid);
    return pid;
  }
  bool alive() const {
    for (pid_t p : pids)
      if (waitpid(p, nullptr, WNOHANG) != 0) return false;
    return true;
  }
  ~Cluster() {
    // slurmd first, then the controller, then munge.
    for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
      kill(*it, SIGTERM);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (waitpid(*it, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(*it, SIGKILL);
          waitpid(*it, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// Polls `check` until it holds, the daemons die, or the deadline passes.
template <class Check>
bool wait_for(const Cluster& c, Check check, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) return true;
    if (!c.alive()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

TEST(ParCluster, ArrayJobOnOneNodeSlurmMergesIntoTheSingleProcessSheet) {
  const std::string munged = program("munged"), slurmctld = program("slurmctld"), slurmd = program("slurmd");
  const bool have = !munged.empty() && !slurmctld.empty() && !slurmd.empty() && !program("sbatch").empty() &&
                    !program("squeue").empty() && !program("scontrol").empty() && !program("sinfo").empty();
  MZO_REQUIRE(have, "needs Slurm (slurm-wlm: slurmctld, slurmd, sbatch, squeue, scontrol, sinfo) and munge");
  MZO_REQUIRE(geteuid() == 0, "needs root to run slurmd and slurmctld");

  const std::string build = env_or("MZO_BUILD_DIR", MZO_TEST_BUILD_DIR), source = env_or("MZO_SOURCE_DIR", MZO_TEST_SOURCE_DIR);
  const std::string slot = build + "/bin/mzo-slot", script = source + "/scripts/par-cluster";
  ASSERT_EQ(access(slot.c_str(), X_OK), 0) << slot;

  Cluster c;
  std::string templ = (fs::temp_directory_path() / "mzo-slurm-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  c.dir = templ;
  // munged wants every directory above its socket searchable.
  fs::permissions(c.dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::create_directories(c.dir / "state");
  fs::create_directories(c.dir / "spool");
  {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string key(1024, '\0');
    random.read(key.data(), static_cast<std::streamsize>(key.size()));
    write_file(c.dir / "munge.key", key, fs::perms::owner_read);
  }
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  const std::string host = name, addr = own_address(host);
  ASSERT_FALSE(addr.empty()) << "the host name '" << host << "' resolves to no IPv4 address (/etc/hosts)";
  const int ctld_port = free_port(addr), slurmd_port = free_port(addr);
  ASSERT_GT(ctld_port, 0);
  ASSERT_GT(slurmd_port, 0);
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  const fs::path d = c.dir;
  std::ostringstream conf;
  conf << "ClusterName=mzotest\nSlurmctldHost=" << host << "(" << addr << ")\n"
       << "SlurmctldPort=" << ctld_port << "\nSlurmdPort=" << slurmd_port << "\n"
       << "SlurmUser=root\nSlurmdUser=root\nAuthType=auth/munge\nCredType=cred/munge\n"
       << "AuthInfo=socket=" << (d / "munge.socket").string() << "\n"
       << "CommunicationParameters=NoInAddrAny,NoCtldInAddrAny\nSchedulerParameters=batch_sched_delay=0\n"
       << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\nSelectType=select/cons_tres\n"
       << "SelectTypeParameters=CR_CPU\nAccountingStorageType=accounting_storage/none\n"
       << "JobAcctGatherType=jobacct_gather/none\nJobCompType=jobcomp/none\nEnforcePartLimits=ALL\n"
       << "MpiDefault=none\nReturnToService=2\nMinJobAge=600\n"
       << "StateSaveLocation=" << (d / "state").string() << "\nSlurmdSpoolDir=" << (d / "spool").string() << "\n"
       << "SlurmctldPidFile=" << (d / "slurmctld.pid").string() << "\nSlurmdPidFile=" << (d / "slurmd.pid").string() << "\n"
       << "SlurmctldLogFile=" << (d / "slurmctld.log").string() << "\nSlurmdLogFile=" << (d / "slurmd.log").string() << "\n"
       << "NodeName=" << host << " NodeAddr=" << addr << " CPUs=" << cpus << " RealMemory=1000 State=UNKNOWN\n"
       << "PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n";
  write_file(d / "slurm.conf", conf.str(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  ASSERT_GT(c.start({munged, "-F", "--force", "--key-file=" + (d / "munge.key").string(), "--socket=" + (d / "munge.socket").string(),
                     "--pid-file=" + (d / "munged.pid").string(), "--log-file=" + (d / "munged.log").string(),
                     "--seed-file=" + (d / "munged.seed").string()},
                    "munged.out"),
            0);
  ASSERT_TRUE(wait_for(c, [&] { return fs::exists(d / "munge.socket"); })) << slurp(d / "munged.out");
  ASSERT_GT(c.start({slurmctld, "-D", "-f", (d / "slurm.conf").string()}, "slurmctld.out"), 0);
  ASSERT_GT(c.start({slurmd, "-D", "-f", (d / "slurm.conf").string()}, "slurmd.out"), 0);
  const std::string env = "SLURM_CONF=" + quote((d / "slurm.conf").string()) + " ";
  ASSERT_TRUE(wait_for(c, [&] { return sh(env + "sinfo -h -o %T").out.find("idle") != std::string::npos; }))
      << slurp(d / "slurmctld.log") << slurp(d / "slurmd.log") << slurp(d / "slurmd.out");

  // Task 3 (chunks 573:763 of the run's 1,526) fails on its first attempt, as a node might.
  const fs::path marker = d / "failed-once";
  write_file(d / "flaky-slot",
             "#!/bin/sh\ncase \" $* \" in *\" --chunks 573:\"*)\n  [ -e " + quote(marker.string()) + " ] || { touch " +
                 quote(marker.string()) + "; echo 'node lost' >&2; exit 3; } ;;\nesac\nexec " + quote(slot) + " \"$@\"\n",
             fs::perms::owner_all);

  const fs::path out = d / "run";
  const Ran run = sh(env + quote(script) + " --machine 2 --spins 100000000 --seed 7 --tasks 8 --poll 0.1 --mzo-slot " +
                     quote((d / "flaky-slot").string()) + " --out " + quote(out.string()));
  ASSERT_EQ(run.code, 0) << run.out << slurp(out / "logs/merge.out");
  EXPECT_NE(run.out.find("array job "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("merge job "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("task 3 failed (573:763)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("resubmitting tasks 3 once"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(marker));

  const std::string one = quote(slot) + " par --machine 2 --spins 100000000 --seed 7";
  const Ran text = sh(one + " --format text --plot " + quote((d / "single.svg").string()));
  const Ran json = sh(one + " --format json");
  const Ran csv = sh(one + " --format csv");
  ASSERT_EQ(text.code, 0) << text.out;
  EXPECT_EQ(slurp(out / "sheet.txt"), text.out);
  EXPECT_EQ(slurp(out / "sheet.json"), json.out);
  EXPECT_EQ(slurp(out / "sheet.csv"), csv.out);
  EXPECT_EQ(slurp(out / "sheet.svg"), slurp(d / "single.svg"));

  // The merge refuses a chunk played twice and a chunk missing.
  const std::string merge = quote((out / "merge.sh").string()) + " " + quote(slot) + " " + quote(out.string());
  fs::copy_file(out / "parts/part-0.json", out / "parts/part-8.json");
  const Ran doubled = sh(merge);
  EXPECT_NE(doubled.code, 0);
  EXPECT_NE(doubled.out.find("overlap"), std::string::npos) << doubled.out;
  fs::remove(out / "parts/part-8.json");
  fs::remove(out / "parts/part-5.json");
  const Ran missing = sh(merge);
  EXPECT_NE(missing.code, 0);
  EXPECT_NE(missing.out.find("missing"), std::string::npos) << missing.out;
}

}  // namespace
