// files-ctl: sends one request to a running Files over its control socket and prints the
// reply line. Exit status 0 when the reply says ok, 1 otherwise, 2 when the socket cannot be
// reached (or the command line is wrong).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/options.hpp"
#include "platform/actions/control_server.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  vemo::app::Options options(arguments);
  std::string socket;
  if (const auto value = options.value("--socket")) {
    socket = *value;
  } else if (const char* env = std::getenv("VEMO_FILES_CONTROL_SOCKET"); env && *env) {
    socket = env;
  }
  // The request is the last argument that is not the socket option or its value.
  std::string request;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--socket") {
      ++i;
      continue;
    }
    if (arguments[i].starts_with("--socket=")) continue;
    request = arguments[i];
  }
  if (socket.empty() || request.empty()) {
    std::fprintf(stderr, "usage: files-ctl [--socket PATH] 'JSON request'\n"
                         "  (without --socket, VEMO_FILES_CONTROL_SOCKET names the socket)\n");
    return 2;
  }
  const auto reply = vemo::control::send_request(socket, request);
  if (!reply) {
    std::fprintf(stderr, "files-ctl: %s\n", reply.error().text.c_str());
    return reply.error().kind == vemo::control::ClientError::Unreachable ? 2 : 1;
  }
  std::printf("%s\n", reply->c_str());
  const auto parsed = nlohmann::json::parse(*reply, nullptr, false);
  return parsed.is_object() && parsed.value("ok", false) == true ? 0 : 1;
}
