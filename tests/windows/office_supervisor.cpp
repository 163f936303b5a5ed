// The office supervisor: starts and stops kelvane-office servers on request,
// for the Windows tests that run under Wine and cannot start a Linux program
// themselves. Listens on 127.0.0.1 only and ends on SIGTERM or SIGINT,
// stopping every server it started and removing their folders.
//
//   POST /start?id=N   body: the server's extra arguments, one a line.
//                      N <= 0 starts a new server; else restarts server N.
//                      Reply: N, http port, https port, admin port, folder.
//   POST /stop?id=N    stops server N (its folder stays until /end).
//   POST /end?id=N     stops server N and removes its folder.
#include <httplib.h>

#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "support/office_process.h"

namespace {

httplib::Server* running_server = nullptr;

void OnStopSignal(int) {
  if (running_server != nullptr) running_server->stop();
}

}  // namespace

int main(int argc, char** argv) {
  using kelvane::test::OfficeProcess;
  const int port = argc > 1 ? std::atoi(argv[1]) : 0;
  std::mutex lock;
  std::map<long long, std::unique_ptr<OfficeProcess>> offices;
  long long next_id = 1;

  auto id_of = [](const httplib::Request& request) {
    return request.has_param("id") ? std::stoll(request.get_param_value("id")) : 0LL;
  };
  httplib::Server server;
  server.Post("/start", [&](const httplib::Request& request, httplib::Response& response) {
    std::vector<std::string> args;
    std::istringstream body(request.body);
    for (std::string line; std::getline(body, line);) args.push_back(line);
    std::lock_guard<std::mutex> guard(lock);
    try {
      long long id = id_of(request);
      auto found = offices.find(id);
      if (found == offices.end()) {
        id = next_id++;
        found = offices.emplace(id, std::make_unique<OfficeProcess>(args)).first;
      } else {
        found->second->Restart(args);
      }
      const OfficeProcess& office = *found->second;
      response.set_content(std::to_string(id) + "\n" + std::to_string(office.http_port()) +
                               "\n" + std::to_string(office.https_port()) + "\n" +
                               std::to_string(office.admin_port()) + "\n" +
                               office.folder().string() + "\n",
                           "text/plain");
    } catch (const std::exception& e) {
      response.status = 500;
      response.set_content(e.what(), "text/plain");
    }
  });
  server.Post("/stop", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = offices.find(id_of(request));
    if (found != offices.end()) found->second->Stop();
    response.set_content("ok\n", "text/plain");
  });
  server.Post("/end", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard<std::mutex> guard(lock);
    offices.erase(id_of(request));
    response.set_content("ok\n", "text/plain");
  });

  running_server = &server;
  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGINT, OnStopSignal);
  const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                             : server.bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    std::cerr << "office supervisor: cannot listen\n";
    return 1;
  }
  std::cout << "office supervisor listening " << bound << std::endl;
  server.listen_after_bind();
  std::lock_guard<std::mutex> guard(lock);
  offices.clear();
  return 0;
}
