#pragma once
// SHA-256 through libcrypto: one implementation for every digest the program records, several
// times faster than Qt's own on the data sizes of a weather year.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace tavoline {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    // The state after the same bytes: a hash may go on from a copy kept at any point.
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256& other);
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void add(QByteArrayView bytes);
    // The 32 digest bytes; the object is spent afterwards.
    QByteArray result();

    static QByteArray hash(QByteArrayView bytes);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace tavoline
