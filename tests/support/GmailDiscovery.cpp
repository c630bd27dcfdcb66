/*
 * Flattens the nested resources of the API description into one list of methods, then matches
 * requests against it. load() stores a verb, path segments and query parameters for each method,
 * and adds a separate entry for each upload path. check() looks for an entry fitting both path and
 * verb, and only then tests the query names. It changes nothing, so one loaded description can
 * serve many requests.
 */
#include "GmailDiscovery.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Leading slashes are dropped so that "/gmail/v1" and "gmail/v1" compare equal. Empty parts are
// kept, so a doubled or trailing slash adds an empty segment, which "{x}" does not match.
QStringList splitPath(QString path)
{
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    return path.split(u'/');
}

} // namespace

std::shared_ptr<const GmailDiscovery> GmailDiscovery::load(QString *why)
{
    const QString dir = qEnvironmentVariable("ZORVEL_REFERENCE_DIR");
    QFile file(QDir(dir).filePath(QStringLiteral("gmail.v1.json")));
    // The variable is tested as well as the file because an empty directory name means the current
    // directory, where an unrelated copy could be picked up.
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("gmail.v1.json not found (ZORVEL_REFERENCE_DIR=\"%1\"): requests are not checked against the API description").arg(dir);
        return nullptr;
    }
    // Content that is not a JSON object still gives a non-null result, but one without methods,
    // for which check() refuses every path.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    auto d = std::make_shared<GmailDiscovery>();
    const QJsonObject global = root.value(u"parameters").toObject();
    for (auto it = global.begin(); it != global.end(); ++it)
        d->m_global.insert(it.key());

    // Walk every resource's methods, including the media upload paths.
    QList<QJsonObject> resources {root};
    // The root has the same "resources" and "methods" members as a nested resource, so it starts
    // the queue and children are appended until no level is left.
    while (!resources.isEmpty()) {
        const QJsonObject r = resources.takeFirst();
        const QJsonObject children = r.value(u"resources").toObject();
        for (auto it = children.begin(); it != children.end(); ++it)
            resources.append(it.value().toObject());
        const QJsonObject methods = r.value(u"methods").toObject();
        for (auto it = methods.begin(); it != methods.end(); ++it) {
            const QJsonObject m = it.value().toObject();
            Method method;
            method.verb = m.value(u"httpMethod").toString().toLatin1();
            const QJsonObject params = m.value(u"parameters").toObject();
            for (auto p = params.begin(); p != params.end(); ++p) {
                // Path parameters are left out because the template segments already cover them.
                if (p.value().toObject().value(u"location").toString() == u"query")
                    method.parameters.insert(p.key());
            }
            method.segments = splitPath(m.value(u"path").toString());
            d->m_methods.append(method);
            const QJsonObject protocols = m.value(u"mediaUpload").toObject().value(u"protocols").toObject();
            for (auto p = protocols.begin(); p != protocols.end(); ++p) {
                // The copy keeps the verb and query parameters and replaces only the path.
                Method upload = method;
                upload.segments = splitPath(p.value().toObject().value(u"path").toString());
                d->m_methods.append(upload);
            }
        }
    }
    return d;
}

QString GmailDiscovery::check(const QByteArray &method, const QString &rawPath, const QStringList &queryNames) const
{
    const QStringList segments = splitPath(rawPath);
    const Method *match = nullptr;
    bool pathKnown = false;
    // The search goes on after a path match with the wrong verb, since several methods can share a
    // path. pathKnown remembers such a match for the error text.
    for (const Method &m : m_methods) {
        bool ok = true;
        qsizetype i = 0;
        for (; i < m.segments.size() && ok; ++i) {
            const QString &t = m.segments.at(i);
            if (t.startsWith(u"{+")) {
                ok = i < segments.size();
                // The rest of the request counts as consumed, and break skips the ++i, so the
                // length test after the loop passes. At least one segment must remain.
                i = segments.size();
                break;
            }
            if (i >= segments.size()) {
                ok = false;
            } else if (t.startsWith(u'{')) {
                // One segment, never a dot segment.
                ok = !segments.at(i).isEmpty() && segments.at(i) != u"." && segments.at(i) != u"..";
            } else {
                ok = segments.at(i) == t;
            }
        }
        // Rejects a request longer than the template: "a/{x}" against "a/b/c" stops at 2 of 3
        // segments.
        if (!ok || i != segments.size())
            continue;
        pathKnown = true;
        if (m.verb == method) {
            match = &m;
            break;
        }
    }
    if (!match)
        return pathKnown ? QStringLiteral("%1 is not a declared verb for %2").arg(QString::fromLatin1(method), rawPath)
                         : QStringLiteral("no API method has the path %1").arg(rawPath);
    for (const QString &name : queryNames) {
        if (!match->parameters.contains(name) && !m_global.contains(name))
            return QStringLiteral("query parameter \"%1\" is not declared for %2 %3").arg(name, QString::fromLatin1(method), rawPath);
    }
    return {};
}
