// PeerFilter: which peers may connect to a server socket, from the line's
// host setting. An empty host, "0.0.0.0" or "::" accepts every peer; an
// address accepts that address (IPv4 also as an IPv4-mapped IPv6 peer); a
// name accepts the addresses it resolves to. Names are looked up in the
// background, never blocking the caller: until the answer comes a peer's
// verdict is Pending, and a failed lookup is tried again at the next peer.
//
// Owned and used by one thread (the window's); resolved() is emitted there.
#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QString>

namespace equipment {

class PeerFilter : public QObject {
    Q_OBJECT
public:
    enum class Verdict { Allowed, Refused, Pending };

    explicit PeerFilter(QObject* parent = nullptr);
    ~PeerFilter() override;

    // Sets the host and starts its lookup when it is a name.
    void setHost(const QString& host);
    const QString& host() const { return host_; }
    bool acceptsAnyPeer() const { return any_; }

    // The verdict for a peer; Pending while the name is being looked up.
    Verdict check(const QHostAddress& peer);
    bool resolving() const { return lookupId_ >= 0; }
    // Why no peer can be accepted (a name that resolved to nothing, an
    // address no TCP peer can have); empty when some peer can, or not known yet.
    QString unusableReason() const { return unusable_; }

signals:
    // A lookup answered; Pending peers can be checked again.
    void resolved();

private:
    void startLookup();
    void onLookup(const QHostInfo& info);

    QString host_;
    bool any_ = true;
    bool isName_ = false;
    QList<QHostAddress> addresses_;
    int lookupId_ = -1;
    bool lookupFailed_ = false;
    QString unusable_;
};

}  // namespace equipment
