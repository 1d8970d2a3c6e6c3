// Writes the seed corpus of fuzz_project_load into the folder given: the sample container
// and its parts, each prefixed with the byte of its input mode.

#include "sample_project.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace tavoline;

namespace {

void write_seed(const QDir& dir, const QString& name, char mode, const QByteArray& body) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QByteArray(1, mode) + body) != body.size() + 1) {
        std::fprintf(stderr, "cannot write seed %s\n", qPrintable(name));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const fuzz::SampleParts parts = fuzz::sample_parts();
    write_seed(dir, QStringLiteral("seed_file"), fuzz::WHOLE_FILE, parts.file);
    write_seed(dir, QStringLiteral("seed_manifest"), fuzz::MANIFEST, parts.manifest);
    write_seed(dir, QStringLiteral("seed_snapshot"), fuzz::SNAPSHOT, parts.snapshot);
    for (int k = 0; k < 7; ++k) {
        const char* name = fuzz::MEMBER_NAMES[k];
        write_seed(dir, QStringLiteral("seed_member_%1").arg(QString::fromLatin1(name)), fuzz::MEMBER,
                   QByteArray(1, char(k)) + parts.members.at(name));
    }
    return 0;
}
