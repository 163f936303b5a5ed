// The window toolkit's options that the program lets pass on its command line
// (ToolkitOptions) are ones the toolkit really takes out of the arguments,
// with one dash and with two: else a mistyped start would run quietly with
// the defaults. The X11 platform's own options are tried on that platform
// (QT_QPA_PLATFORM=xcb, on a virtual display).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

std::string ValueFor(std::string_view option, bool x11) {
  if (option == "-platform") return x11 ? "xcb" : "offscreen";
  if (option == "-display" && std::getenv("DISPLAY") != nullptr) return std::getenv("DISPLAY");
  if (option == "-style") return "fusion";
  return "kelvane-test";
}

}  // namespace

int main(int, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool x11 = platform != nullptr && std::string_view(platform) == "xcb";
  std::vector<std::string> arguments = {argv[0]};
  const std::vector<std::string> programs = {"--root", "/kelvane-test", "--update-key=AAAA"};
  std::size_t toolkits = 0;
  for (const kelvane::ToolkitOption& option : kelvane::ToolkitOptions()) {
    if (option.x11_only && !x11) continue;
    const std::string name(option.name);
    const std::string value = ValueFor(option.name, x11);
    for (const std::string& spelling : {name, "-" + name}) {
      arguments.push_back(spelling);
      if (option.takes_value) arguments.push_back(value);
      if (option.value_after_equals) arguments.push_back(spelling + "=" + value);
      ++toolkits;
    }
  }
  arguments.insert(arguments.end(), programs.begin(), programs.end());

  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  int count = static_cast<int>(arguments.size());
  QApplication app(count, pointers.data());

  QStringList given;
  for (const std::string& argument : arguments) given.push_back(QString::fromStdString(argument));
  QStringList want = {given.front()};
  for (const std::string& argument : programs) want.push_back(QString::fromStdString(argument));
  const QStringList left = QApplication::arguments();
  if (left != want) {
    std::fprintf(stderr, "FAIL: the toolkit left %s\n  of %s\n",
                 qPrintable(left.join(QLatin1Char(' '))), qPrintable(given.join(QLatin1Char(' '))));
    return 1;
  }
  std::printf("the toolkit took all %zu of its options and left the program's\n", toolkits);
  return 0;
}
