/*
 * Runs the three loopback listeners and answers their requests, with faults mixed in on demand.
 * Serve loads the data, binds the ports, starts one thread per listener and waits for a signal.
 * Office holds the handlers all three share: a POST is read, decoded, matched to a fault plan,
 * dispatched and sent, while a GET for an update file takes the same fault steps around a file
 * read. Handlers run on many worker threads, and their waits go through one StopSignal so that
 * shutdown can end them early.
 */
#include "server.h"

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "account_db.h"
#include "catalogue.h"
#include "envelope.h"
#include "faults.h"
#include "form.h"
#include "request_log.h"
#include "stop_signal.h"
#include "text.h"
#include "tls_ca.h"

namespace kelvane::office {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kJsonType[] = "application/json; charset=utf-8";
constexpr char kHeadOfficeLoad[] = "/appdata/kelvane/kelvaneload.asp";
constexpr char kAdminPath[] = "/app.toran.delivery/app.address.load.php";
// The first entry equals kHeadOfficeLoad, so a path alone does not tell the listeners apart;
// Dispatch is given the listener too.
constexpr const char* kPlainPaths[] = {
    "/appdata/kelvane/kelvaneload.asp", "/appdata/kelvane/kelvaneedit.asp",
    "/appdata/kelvane/kelvaneedit2.asp", "/appdata/_public/addaddrload.asp",
    "/app.toran.kr/app.load.php"};
constexpr char kUpdatePrefix[] = "/smartupdate/kelvane/";
// A request that hangs on purpose is let go after this long even if nobody stops us.
constexpr auto kLongestHang = std::chrono::minutes(10);

// Set by the handlers so that the catch-all logger does not log a request twice.
thread_local bool request_logged = false;

// The pieces into which the drip fault cuts a body.
constexpr size_t kDripPieces = 100;

// The names match those in the "listening" line, so a log line can be traced to its port.
const char* NameOf(Listener listener) {
  switch (listener) {
    case Listener::kHeadOfficeTls:
      return "https";
    case Listener::kAdminTls:
      return "admin";
    case Listener::kPlain:
      break;
  }
  return "http";
}

// Uses the steady clock, so setting the system time does not distort a duration.
long long Elapsed(Clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

std::string MemberText(const Json& reply, const char* name) {
  // The check has to come first: reading a missing key of a const JSON object with [] is
  // undefined.
  if (!reply.is_object() || !reply.contains(name)) return "-";
  const Json& value = reply[name];
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// One object serves all three listeners. It keeps references only, and its handlers capture this,
// so the options, context, faults and the object itself must outlive the listener threads.
class Office {
 public:
  Office(const Options& options, OfficeContext& context, const Faults& faults)
      : options_(options), context_(context), faults_(faults) {}

  StopSignal& stop() { return stop_; }

  void Configure(httplib::Server& server, Listener listener) {
    // Each listener gets its own pool, so requests held by a fault on one take no threads from the
    // others. The library owns and deletes the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_read_timeout(std::chrono::seconds(30));
    server.set_write_timeout(std::chrono::seconds(30));
    // The body is read here rather than by the library, which refuses form bodies over
    // 8 KB and would parse them a second time.
    auto post = [this, listener](const httplib::Request& request, httplib::Response& response,
                                 const httplib::ContentReader& read) {
      std::string body;
      bool too_large = false;
      bool whole = read([&](const char* data, size_t length) {
        // Tested before appending, so the buffer never grows past the limit; a body of exactly the
        // limit is accepted. The flag later separates 413 from 400, since both cases end the read
        // with false.
        if (body.size() + length > options_.max_body_bytes) {
          too_large = true;
          return false;
        }
        body.append(data, length);
        return true;
      });
      if (!whole) {
        RefuseBody(listener, request, response, too_large ? 413 : 400);
        return;
      }
      HandlePost(listener, request, body, response);
    };
    // Registered for the other methods of each POST path, so that a wrong method gets 405 with an
    // Allow header and not the library's 404.
    auto refuse_method = [](const httplib::Request&, httplib::Response& response) {
      response.status = 405;
      response.set_header("Allow", "POST");
      response.set_content("POST only\n", "text/plain; charset=utf-8");
    };
    std::vector<const char*> paths;
    if (listener == Listener::kHeadOfficeTls) paths = {kHeadOfficeLoad};
    if (listener == Listener::kAdminTls) paths = {kAdminPath};
    if (listener == Listener::kPlain) paths.assign(std::begin(kPlainPaths), std::end(kPlainPaths));
    for (const char* path : paths) {
      server.Post(path, post);
      server.Get(path, refuse_method);
      server.Put(path, refuse_method);
      server.Delete(path, refuse_method);
      server.Patch(path, refuse_method);
    }
    if (listener == Listener::kPlain) {
      // The captured part is never empty because of the "+", and HandleUpdateFile relies on that
      // when it looks at the first character.
      server.Get(std::string(kUpdatePrefix) + "(.+)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   HandleUpdateFile(request, response);
                 });
    }
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
      // Fills in a page only where the handler left none, which keeps the texts set for 405 and
      // for refused bodies.
      if (response.body.empty()) {
        response.set_content(
            "<html><body><h1>" + std::to_string(response.status) + "</h1></body></html>\n",
            "text/html; charset=utf-8");
      }
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
          response.status = 500;
          response.set_content(ErrorPage(), "text/html; charset=utf-8");
        });
    server.set_logger(
        [listener](const httplib::Request& request, const httplib::Response& response) {
          // Runs on the worker thread that ran the handler, hence the thread-local flag. It is
          // cleared here so that the thread's next request starts afresh. What remains to log are
          // requests no handler logged, such as unknown paths, wrong methods and exceptions, with
          // 0 ms as their time.
          if (request_logged) {
            request_logged = false;
            return;
          }
          RequestLine line{
              NameOf(listener), request.method, request.path, "", "", response.status, "", "", 0};
          LogRequest(line);
        });
  }

 private:
  // Sleeps for the slow fault; answers nothing for the hang fault. True when the request
  // is to be answered.
  bool Delay(const FaultPlan& plan) {
    // Hang wins over slow when a plan has both. Waiting on stop_ instead of sleeping lets a
    // shutdown end either wait early.
    if (plan.hang) {
      stop_.WaitFor(kLongestHang);
      return false;
    }
    if (plan.slow) stop_.WaitFor(std::chrono::milliseconds(options_.fault_delay_ms));
    return true;
  }

  // The transport faults; true when one of them has answered.
  bool AnswerTransportFault(const FaultPlan& plan, httplib::Response& response) {
    if (plan.html500) {
      response.status = 500;
      response.set_content(ErrorPage(), "text/html; charset=utf-8");
      return true;
    }
    if (plan.notjson) {
      // The status is left alone, so this page goes out as a 200, unlike the one above.
      response.set_content(NotJsonBody(), "text/html; charset=utf-8");
      return true;
    }
    return false;
  }

  // The body goes out from one shared buffer: a fetch of 200,000 details is some 20 MB,
  // which the library would otherwise copy.
  void SetBody(const FaultPlan& plan, std::string body, const char* type,
               httplib::Response& response) {
    // Halved before the length is announced, so the client gets a complete HTTP reply with broken
    // content. For 1000 bytes, truncated announces and sends 500, while cut announces 1000 and
    // sends 500.
    if (plan.truncated) body.resize(body.size() / 2);
    auto shared = std::make_shared<std::string>(std::move(body));
    // The cut fault announces the whole reply, sends half, then drops the connection.
    const size_t end = plan.cut ? shared->size() / 2 : shared->size();
    // The drip fault sends a piece every hundredth of the delay.
    const size_t piece = plan.drip ? std::max<size_t>(1, shared->size() / kDripPieces) : end;
    // With a delay of 3000 ms, a body of 20,000 bytes goes out as 100 pieces of 200 bytes, 30 ms
    // apart. A delay under 100 ms divides down to no pause.
    const auto pause =
        std::chrono::milliseconds(plan.drip ? options_.fault_delay_ms / kDripPieces : 0);
    // The library calls this after the handler has returned; the captured shared pointer keeps the
    // body alive until then.
    response.set_content_provider(
        shared->size(), type,
        [this, shared, end, piece, pause](size_t offset, size_t length, httplib::DataSink& sink) {
          // Reached before the announced size only under the cut fault; returning false makes the
          // library give up the connection.
          if (offset >= end) return false;
          if (pause.count() > 0 && stop_.WaitFor(pause)) return false;
          // Writing less than was asked for is fine: the library calls again with the offset moved
          // on.
          return sink.write(shared->data() + offset, std::min({length, end - offset, piece}));
        });
  }

  // The form was never decoded, so the log line carries neither command nor account.
  void RefuseBody(Listener listener, const httplib::Request& request, httplib::Response& response,
                  int status) {
    response.status = status;
    // The rest of the body was never read: the connection cannot carry another request.
    response.set_header("Connection", "close");
    response.set_content("<html><body><h1>" + std::to_string(status) + "</h1></body></html>\n",
                         "text/html; charset=utf-8");
    RequestLine line{NameOf(listener), request.method, request.path, "", "",
                     status,           "body refused", "",           0};
    LogRequest(line);
    request_logged = true;
  }

  // The order matters: the fault plan needs the command, and the delay and transport faults come
  // before Dispatch, so a request they answer changes no data. Logging happens before the body is
  // sent, so the logged time leaves out the transfer, including the pauses of the drip fault.
  void HandlePost(Listener listener, const httplib::Request& request, const std::string& body,
                  httplib::Response& response) {
    const auto started = Clock::now();
    std::optional<Form> form = DecodeForm(body);
    // An undecodable body gives an empty command and still goes on to Dispatch, which receives the
    // empty form.
    const std::string command = form ? Trim(form->Value("key1")) : "";
    std::string account;
    if (form) {
      // Presence decides, not content: an empty param1 still keeps param4 from being used.
      account =
          ToLowerAscii(Trim(form->Has("param1") ? form->Value("param1") : form->Value("param4")));
    }
    const FaultPlan plan = faults_.For(command);
    // The line holds views of command, account and the request, so those must live until
    // LogRequest has returned.
    RequestLine line{NameOf(listener),
                     request.method,
                     request.path,
                     command,
                     account,
                     0,
                     "",
                     plan.Describe(),
                     0};
    if (!Delay(plan)) {
      line.outcome = "no answer";
      line.milliseconds = Elapsed(started);
      LogRequest(line);
      request_logged = true;
      // Reached once the wait is over, by shutdown or after the longest hang. The log line keeps
      // status 0, since nothing was answered in time.
      response.status = 503;
      return;
    }
    if (AnswerTransportFault(plan, response)) {
      line.outcome = plan.html500 ? "error page" : "not json";
    } else {
      // Set only when both hold; commands that change nothing are dispatched as usual even under a
      // refusing plan.
      const bool dry_run = plan.refuses() && ChangesData(command);
      Reply reply = Dispatch(context_, listener, request.path, form, dry_run);
      ApplyToReply(plan, reply);
      // Read after ApplyToReply, so the log shows the figures the client is sent, not those from
      // Dispatch.
      line.outcome = "results=" + MemberText(reply.head, "results") +
                     " records=" + MemberText(reply.head, "records");
      SetBody(plan, reply.Dump(), kJsonType, response);
    }
    // httplib leaves the status at -1 until it sends the reply, and then uses 200.
    line.status = response.status == -1 ? 200 : response.status;
    line.milliseconds = Elapsed(started);
    LogRequest(line);
    request_logged = true;
  }

  void HandleUpdateFile(const httplib::Request& request, httplib::Response& response) {
    const auto started = Clock::now();
    const std::string relative = request.matches[1];
    const FaultPlan plan = faults_.ForUpdateFile(relative);
    // Starts at 404, which the not-found branch logs unchanged.
    RequestLine line{"http", request.method, request.path, "", "", 404, "", plan.Describe(), 0};
    auto finish = [&] {
      line.milliseconds = Elapsed(started);
      LogRequest(line);
      request_logged = true;
    };
    if (!Delay(plan)) {
      line.outcome = "no answer";
      response.status = 503;
      finish();
      return;
    }
    if (AnswerTransportFault(plan, response)) {
      line.status = response.status == -1 ? 200 : response.status;
      finish();
      return;
    }
    std::filesystem::path file;
    // A leading slash must be refused because joining an absolute path with "/" would drop
    // update_dir altogether.
    bool safe = relative.find('\\') == std::string::npos &&
                relative.find('\0') == std::string::npos && relative.front() != '/';
    for (const std::string& part : Split(relative, '/')) {
      // Tests whole parts, so "a..b" passes while "../a", "a//b" and "a/" get 404. The library has
      // already percent-decoded the path, so encoded dots are compared as dots.
      if (part == ".." || part == "." || part.empty()) safe = false;
    }
    std::error_code error;
    if (safe) file = options_.update_dir / relative;
    // The overload with an error code returns false where the other would throw, so an unreadable
    // path also ends as 404.
    if (!safe || !std::filesystem::is_regular_file(file, error)) {
      response.status = 404;
      response.set_content("<html><body><h1>404</h1></body></html>\n", "text/html; charset=utf-8");
      finish();
      return;
    }
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SetBody(plan, std::move(body), "application/octet-stream", response);
    line.status = 200;
    finish();
  }

  const Options& options_;
  OfficeContext& context_;
  const Faults& faults_;
  StopSignal stop_;
};

// Returns the port really bound, or a negative number on failure; for port 0 the system chooses.
int Bind(httplib::Server& server, int port) {
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

}  // namespace

// Returns 2 for a bad fault name, 1 when starting fails and 0 after a stop signal.
int Serve(const Options& options) {
  // Signals are taken by sigwait below, never by a handler in some worker thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before any thread is created: new threads inherit the mask, and sigwait needs the
  // signals blocked.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Otherwise writing to a connection the client has closed could end the process.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::optional<Faults> faults = Faults::Parse(options.faults, error);
  if (!faults) {
    std::fprintf(stderr, "kelvane-office: %s\n", error.c_str());
    return 2;
  }
  try {
    const auto started = Clock::now();
    Catalogue catalogue = Catalogue::Load(options.data_dir);
    const long long catalogue_ms = Elapsed(started);
    // A bare file name such as "office.db" has no parent folder to create.
    if (options.db.has_parent_path()) std::filesystem::create_directories(options.db.parent_path());
    AccountDb db(options.db);
    db.EnsureDemoAccounts(options.demo_password);
    const long long accounts_ms = Elapsed(started) - catalogue_ms;
    TlsFiles tls = EnsureTlsFiles(options.cert_dir, options.cert_hostname);

    httplib::SSLServer head_office(tls.server_certificate.c_str(), tls.server_key.c_str());
    httplib::SSLServer admin(tls.server_certificate.c_str(), tls.server_key.c_str());
    httplib::Server plain;
    if (!head_office.is_valid() || !admin.is_valid()) {
      std::fprintf(stderr, "kelvane-office: the TLS listeners cannot use %s\n",
                   tls.server_certificate.c_str());
      return 1;
    }
    // The port is 0 until Bind has told the real one. Office refers to this same object, so the
    // later assignment reaches it, and it is made before any handler can run.
    OfficeContext context{db, catalogue, options.key2_offset, 0};
    Office office(options, context, *faults);
    office.Configure(head_office, Listener::kHeadOfficeTls);
    office.Configure(admin, Listener::kAdminTls);
    office.Configure(plain, Listener::kPlain);

    const int http_port = Bind(plain, options.http_port);
    const int https_port = Bind(head_office, options.https_port);
    const int admin_port = Bind(admin, options.admin_port);
    // The message shows the requested ports, because a failed one has no bound number.
    if (http_port < 0 || https_port < 0 || admin_port < 0) {
      std::fprintf(stderr, "kelvane-office: cannot listen on 127.0.0.1 (ports %d, %d, %d)\n",
                   options.http_port, options.https_port, options.admin_port);
      return 1;
    }
    context.http_port = http_port;
    std::vector<std::thread> threads;
    for (httplib::Server* server :
         {static_cast<httplib::Server*>(&plain), static_cast<httplib::Server*>(&head_office),
          static_cast<httplib::Server*>(&admin)}) {
      // The call blocks until stop(), so each listener needs a thread.
      threads.emplace_back([server] { server->listen_after_bind(); });
    }
    // A stop() that comes before a listener runs would be lost, and the announcement
    // must mean that every listener answers: wait until all three run.
    for (httplib::Server* server :
         {static_cast<httplib::Server*>(&plain), static_cast<httplib::Server*>(&head_office),
          static_cast<httplib::Server*>(&admin)}) {
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (!server->is_running()) {
        if (Clock::now() > deadline) {
          std::fprintf(stderr, "kelvane-office: a listener did not start\n");
          // Leaves without unwinding: destroying threads that are still joinable would call
          // std::terminate.
          std::_Exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    std::fprintf(stderr,
                 "kelvane-office: %zu towns, %zu complexes, ready in %lld ms (catalogue %lld ms, "
                 "accounts %lld ms); CA %s\n",
                 catalogue.town_count(), catalogue.complex_count(), Elapsed(started), catalogue_ms,
                 accounts_ms, tls.ca_certificate.c_str());
    std::printf("kelvane-office listening http=%d https=%d admin=%d\n", http_port, https_port,
                admin_port);
    // Standard output is buffered when it goes to a pipe, so a program waiting for this line would
    // not see it without the flush.
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "kelvane-office: stopping on signal %d\n", received);
    // Has to precede the joins: a request in the hang fault would otherwise hold its listener for
    // up to ten minutes.
    office.stop().Stop();
    plain.stop();
    head_office.stop();
    admin.stop();
    // Every handler must be finished before office, the database and the catalogue go out of
    // scope.
    for (std::thread& thread : threads) thread.join();
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kelvane-office: %s\n", failure.what());
    return 1;
  }
}

}  // namespace kelvane::office
