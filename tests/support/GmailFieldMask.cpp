/*
 * Trims a JSON value to the members named by a field mask. The parser turns the mask into a tree
 * of names, and cut() walks that tree and the value together, copying what is named. Cutting
 * starts only once the whole mask has parsed; otherwise the value comes back untouched with an
 * error text.
 */
#include "GmailFieldMask.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace {

// For "id,payload(body,headers/name)", id is whole, while payload has the children body, which is
// whole, and headers, which leads to name.
struct Tree
{
    bool whole = false; // the member is kept entire
    QMap<QString, Tree> children;

    void merge(const Tree &other)
    {
        // Selections add up in either order: "a,a/b" keeps a entire, and "a/b,a/c" keeps both
        // members.
        whole = whole || other.whole;
        for (auto it = other.children.begin(); it != other.children.end(); ++it)
            children[it.key()].merge(it.value());
    }
};

class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) {}

    bool parse(Tree &out)
    {
        if (!list(out))
            return false;
        // Text left over, such as the ")" in "a)", makes the mask invalid.
        return m_pos == m_text.size();
    }

private:
    bool list(Tree &out)
    {
        do {
            if (!item(out))
                return false;
        } while (take(u','));
        return true;
    }

    // name ('/' name)* ('(' list ')')?
    bool item(Tree &out)
    {
        QStringList path;
        do {
            const QString n = name();
            if (n.isEmpty())
                return false;
            path.append(n);
        } while (take(u'/'));
        Tree leaf;
        if (take(u'(')) {
            if (!list(leaf) || !take(u')'))
                return false;
        } else {
            leaf.whole = true;
        }
        Tree *node = &out;
        // Missing nodes are created on the way down, so "a/b(c)" and "a/b/c" build the same tree.
        for (const QString &p : std::as_const(path))
            node = &node->children[p];
        node->merge(leaf);
        return true;
    }

    QString name()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_' || m_text[m_pos] == u'*'))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    bool take(QChar c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

QJsonValue cut(const QJsonValue &value, const Tree &tree)
{
    if (tree.whole || tree.children.contains(QStringLiteral("*")))
        return value;
    // Arrays use up no name: "messages/id" applies "id" to each element, keeping their number and
    // order.
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(cut(v, tree));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject in = value.toObject();
    QJsonObject out;
    for (auto it = tree.children.begin(); it != tree.children.end(); ++it) {
        // A name that the object lacks is skipped without an error.
        if (in.contains(it.key()))
            out.insert(it.key(), cut(in.value(it.key()), it.value()));
    }
    return out;
}

} // namespace

QJsonValue GmailFieldMask::apply(const QJsonValue &value, const QString &mask, QString *error)
{
    QString compact = mask;
    compact.remove(u' ');
    if (compact.isEmpty())
        return value;
    Tree tree;
    if (!Parser(compact).parse(tree)) {
        // Written only on failure, so a caller that tests the text must pass it in empty.
        if (error)
            *error = QStringLiteral("Invalid field selection %1").arg(mask);
        return value;
    }
    return cut(value, tree);
}
