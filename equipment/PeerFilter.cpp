#include "equipment/PeerFilter.h"

namespace equipment {
namespace {

// An address a TCP peer can connect from.
bool canBePeer(const QHostAddress& a) {
    return !a.isNull() && !a.isMulticast() && !a.isBroadcast() && a != QHostAddress::AnyIPv4 &&
           a != QHostAddress::AnyIPv6;
}

}  // namespace

PeerFilter::PeerFilter(QObject* parent) : QObject(parent) {}

PeerFilter::~PeerFilter() {
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
}

void PeerFilter::setHost(const QString& host) {
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    host_ = host.trimmed();
    addresses_.clear();
    unusable_.clear();
    lookupFailed_ = false;
    isName_ = false;
    QHostAddress literal;
    any_ = host_.isEmpty() || (literal.setAddress(host_) && (literal == QHostAddress::AnyIPv4 ||
                                                             literal == QHostAddress::AnyIPv6));
    if (any_) return;
    if (literal.setAddress(host_)) {
        if (canBePeer(literal))
            addresses_ << literal;
        else
            unusable_ = QStringLiteral("o endereço %1 não pode ser o de uma máquina").arg(host_);
        return;
    }
    isName_ = true;
    startLookup();
}

void PeerFilter::startLookup() {
    lookupId_ = QHostInfo::lookupHost(host_, this, &PeerFilter::onLookup);
}

void PeerFilter::onLookup(const QHostInfo& info) {
    if (info.lookupId() != lookupId_) return;
    lookupId_ = -1;
    addresses_.clear();
    for (const QHostAddress& a : info.addresses())
        if (canBePeer(a)) addresses_ << a;
    lookupFailed_ = addresses_.isEmpty();
    unusable_ = lookupFailed_ ? QStringLiteral("o nome \"%1\" não foi encontrado (%2)")
                                    .arg(host_, info.error() == QHostInfo::NoError
                                                    ? QStringLiteral("sem endereços")
                                                    : info.errorString())
                              : QString();
    emit resolved();
}

PeerFilter::Verdict PeerFilter::check(const QHostAddress& peer) {
    if (any_) return Verdict::Allowed;
    if (lookupId_ >= 0) return Verdict::Pending;
    for (const QHostAddress& a : std::as_const(addresses_))
        if (a.isEqual(peer, QHostAddress::TolerantConversion)) return Verdict::Allowed;
    if (isName_ && lookupFailed_) {
        // The name may be known by now (a DHCP or DNS entry that came late).
        startLookup();
        return Verdict::Pending;
    }
    return Verdict::Refused;
}

}  // namespace equipment
