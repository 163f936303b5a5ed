// Qt reads its configuration and looks for plugins only in the program's
// folder. Two places another account could fill are planted with logging
// rules before the application is made as kelvane.exe makes it: the folder
// the static Qt was built in, taken on the current drive (where any account
// may make "\root"), and the current folder (where a relative Qt prefix
// points before the application exists). Then an image of a format Qt does
// not have built in is read and accessibility is brought up, which is when
// Qt asks for plugins. (The static Qt's plugin factories load no plugin file;
// its library paths are still where QPluginLoader and QLibrary would look.)
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/library_search.h"
#include "platform/view/qt_files.h"
#include "support/temp_dir.h"

namespace kelvane::test {

namespace {

namespace fs = std::filesystem;

struct PlantedPlace {
  QString what;
  fs::path folder;
  // Qt's own categories print no debug output unless rules turn it on; the
  // place's qtlogging.ini turns this one on.
  QByteArray logging_category;
};

// The folder nearest the root of `folder` that does not exist yet: what to
// remove afterwards, so that nothing made by the test stays.
std::optional<fs::path> FirstMissing(const fs::path& folder) {
  std::optional<fs::path> missing;
  for (fs::path at = folder; at != at.root_path(); at = at.parent_path()) {
    if (!fs::exists(at)) missing = at;
  }
  return missing;
}

// The planted places, for the whole run: made before the application, the
// current folder set to one of them, everything removed at the end.
class PlantedPlaces {
 public:
  PlantedPlaces() : previous_current_(fs::current_path()) {
    fs::current_path(current_.path());
    // Windows takes "/root/…" on the current drive. (Wine takes a path
    // written with forward slashes as the Linux one, where this machine's
    // Qt build is: it is not planted.)
    const fs::path build_prefix =
        current_.path().root_path() / fs::path(QT_BUILD_PREFIX).relative_path();
    build_prefix_top_ = FirstMissing(build_prefix);
    places_.push_back({QStringLiteral("the static Qt's build folder on the current drive"),
                       build_prefix, "qt.kelvane.buildfolder"});
    places_.push_back(
        {QStringLiteral("the current folder"), current_.path(), "qt.kelvane.currentfolder"});
    for (const PlantedPlace& place : places_) {
      fs::create_directories(place.folder / "plugins" / "imageformats");
      fs::create_directories(place.folder / "plugins" / "accessiblebridge");
      std::ofstream(place.folder / "qtlogging.ini")
          << "[Rules]\n"
          << place.logging_category.toStdString() << ".debug=true\n";
    }
  }
  ~PlantedPlaces() {
    fs::current_path(previous_current_);
    std::error_code ignored;
    if (build_prefix_top_) fs::remove_all(*build_prefix_top_, ignored);
  }
  PlantedPlaces(const PlantedPlaces&) = delete;
  PlantedPlaces& operator=(const PlantedPlaces&) = delete;

  const std::vector<PlantedPlace>& places() const { return places_; }

 private:
  fs::path previous_current_;
  TempDir current_;
  std::optional<fs::path> build_prefix_top_;
  std::vector<PlantedPlace> places_;
};

bool IsInside(const QString& path, const QString& folder) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  const QString base = QDir::cleanPath(QDir(folder).absolutePath());
  return clean.compare(base, Qt::CaseInsensitive) == 0 ||
         clean.startsWith(base + u'/', Qt::CaseInsensitive);
}

}  // namespace

class QtFilesTest : public QObject {
  Q_OBJECT

 public:
  explicit QtFilesTest(const PlantedPlaces& planted) : planted_(planted) {}

 private slots:
  // What makes Qt ask for plugins it does not have built in: an image of a
  // format it does not know, and a screen reader's accessibility. Both still
  // work as they did.
  void imageAndAccessibilityAskForPlugins() {
    QByteArray image("not an image");
    QBuffer buffer(&image);
    QImageReader reader(&buffer, "kvx");
    QVERIFY(!reader.canRead());
    QVERIFY(QImageReader::supportedImageFormats().contains("png"));

    label_.setText(QStringLiteral("기초DB 생성"));
    label_.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label_));
    QAccessible::setActive(true);
    QAccessible::setRootObject(qApp);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label_);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("기초DB 생성"));
    QAccessibleEvent renamed(&label_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }

  void nothingIsTakenFromThePlace_data() {
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < planted_.places().size(); ++i) {
      QTest::newRow(planted_.places()[i].what.toUtf8().constData()) << int(i);
    }
  }
  void nothingIsTakenFromThePlace() {
    QFETCH(int, index);
    const PlantedPlace& place = planted_.places()[size_t(index)];
    const QLoggingCategory category(place.logging_category.constData());
    QVERIFY2(!category.isDebugEnabled(), "its qtlogging.ini was read");
    const QString folder = QString::fromStdWString(place.folder.wstring());
    for (const QString& path : QCoreApplication::libraryPaths()) {
      QVERIFY2(!IsInside(path, folder),
               qPrintable(QStringLiteral("plugins looked for in ") + path));
    }
  }

  // Qt's own folders are the program's, whatever the current folder is.
  void qtFoldersAreTheProgramsFolder() {
    const QString program_folder = QCoreApplication::applicationDirPath();
    for (const QString& path : QCoreApplication::libraryPaths()) {
      QVERIFY2(IsInside(path, program_folder), qPrintable(path));
    }
    for (const QLibraryInfo::LibraryPath which :
         {QLibraryInfo::PrefixPath, QLibraryInfo::PluginsPath, QLibraryInfo::DataPath,
          QLibraryInfo::LibrariesPath, QLibraryInfo::TranslationsPath}) {
      QVERIFY2(IsInside(QLibraryInfo::path(which), program_folder),
               qPrintable(QLibraryInfo::path(which)));
    }
  }

 private:
  const PlantedPlaces& planted_;
  QLabel label_;
};

}  // namespace kelvane::test

// As kelvane.exe's main starts, with the places planted first.
int main(int argc, char** argv) {
  kelvane::LoadLibrariesFromSystemFolderOnly();
  const kelvane::test::PlantedPlaces planted;
  kelvane::KeepQtFilesInProgramFolder();
  QApplication app(argc, argv);
  kelvane::test::QtFilesTest test(planted);
  return QTest::qExec(&test, argc, argv);
}

#include "qt_files_windows_test.moc"
