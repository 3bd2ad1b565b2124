#include "CSouXmlReader.h"

#include "db/AppPaths.h"
#include "db/FileHelpers.h"
#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdio>

namespace {

// Every load through libxml2's entity loader (external DTDs, external entities, schema includes) is refused
// while one of our parses runs: the reader reads the bytes of the named file and nothing else.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

class NoExternalLoads {
public:
    NoExternalLoads() : m_previous(xmlGetExternalEntityLoader()) { xmlSetExternalEntityLoader(RefuseExternal); }
    ~NoExternalLoads() { xmlSetExternalEntityLoader(m_previous); }

private:
    xmlExternalEntityLoader m_previous;
};

// No network, no entity substitution, no DTD loading or DTD attribute defaults; errors stay quiet (the
// callers report them).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

bool ReadBytes(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return f.error() == QFile::NoError;
}

// Entities and attribute lists of a DTD inside the file: the first would expand, the second would give an element
// values the file does not write, which the schema check never sees.
bool DeclaresEntitiesOrAttributes(xmlDoc* doc)
{
    const auto has = [](xmlDtd* dtd) { return dtd && (dtd->entities || dtd->pentities || dtd->attributes); };
    return has(doc->intSubset) || has(doc->extSubset);
}

// Parses a file's bytes into a document; null when it is not well-formed or declares entities or attribute lists.
xmlDoc* ParseFile(const QString& path)
{
    QByteArray bytes;
    if (!ReadBytes(path, bytes))
        return nullptr;
    NoExternalLoads guard;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return nullptr;
    xmlDoc* doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), nullptr, nullptr, kParseOptions);
    const bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    if (doc && (!wellFormed || DeclaresEntitiesOrAttributes(doc))) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

xmlNode* ChildElement(xmlNode* node, const char* name)
{
    for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name))
            return c;
    return nullptr;
}

// An attribute as the file writes it: a default that a DTD inside the file declares is no value of the
// record (the schema check never sees it). Values are taken in composed form, so that a name written with
// combining marks is the same name as the one written with precomposed letters.
QString Attr(xmlNode* node, const char* name)
{
    for (xmlAttr* a = node ? node->properties : nullptr; a; a = a->next) {
        if (a->type != XML_ATTRIBUTE_NODE || a->ns || !xmlStrEqual(a->name, BAD_CAST name))
            continue;
        xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
        QString s = QString::fromUtf8(v ? reinterpret_cast<const char*>(v) : "");
        xmlFree(v);
        return s.normalized(QString::NormalizationForm_C);
    }
    return QString();
}

struct FirstError {
    int code = 0;
    QString message;
};

void CollectError(void* data, xmlErrorPtr error)
{
    auto* first = static_cast<FirstError*>(data);
    if (first->code == 0 && error) {
        first->code = error->code ? error->code : 1;
        first->message = QString::fromUtf8(error->message ? error->message : "").trimmed();
        if (error->line > 0)
            first->message += QStringLiteral(" (line %1)").arg(error->line);
    }
}

void IgnoreErrors(void*, xmlErrorPtr) {}

// The schema describes the file without a namespace. A file whose root carries a namespace of its own is
// checked as if its elements in that namespace had none; elements of other namespaces stay foreign.
void DropRootNamespace(xmlDoc* doc)
{
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root || !root->ns || !root->ns->href)
        return;
    const QByteArray href(reinterpret_cast<const char*>(root->ns->href));
    QList<xmlNode*> todo{root};
    while (!todo.isEmpty()) {
        xmlNode* n = todo.takeLast();
        if (n->ns && n->ns->href && href == reinterpret_cast<const char*>(n->ns->href))
            n->ns = nullptr;
        for (xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                todo.append(c);
    }
}

} // namespace

CSouXmlReader::~CSouXmlReader()
{
    Release();
}

void CSouXmlReader::Release()
{
    m_nodes.clear();
    m_selected = false;
    if (m_doc) {
        xmlFreeDoc(m_doc);
        m_doc = nullptr;
    }
}

bool CSouXmlReader::Load(const QString& path)
{
    m_beforeFirst = false;
    m_end = false;
    if (!path.isEmpty())
        m_path = path;
    Release();
    m_doc = ParseFile(m_path);
    return m_doc != nullptr;
}

QString CSouXmlReader::LocateSchema(const QString& schemaName)
{
    const QFileInfo given(schemaName);
    if (given.isAbsolute())
        return given.isFile() ? schemaName : QString();
    // Only the copy shipped beside the program counts: a file of the same name in the working folder
    // (where an export file may come from) is never taken in its place.
    const QString shipped = QDir(qEnvironmentVariable("VEY_PROGRAM_DIR", VeyPaths::ProgramFolder())).filePath(schemaName);
    return QFileInfo(shipped).isFile() ? shipped : QString();
}

bool CSouXmlReader::Validate(const QString& path, const QString& schemaName)
{
    if (!FileExists(path)) {
        VeyMessageBox(QStringLiteral("Brak pliku '") + path + QStringLiteral("'"));
        return false;
    }
    const QString schemaPath = LocateSchema(schemaName);
    if (schemaPath.isEmpty()) {
        VeyMessageBox(QStringLiteral("Brak pliku '") + schemaName + QStringLiteral("'"));
        return false;
    }
    QByteArray schemaBytes;
    if (!ReadBytes(schemaPath, schemaBytes))
        return false;

    NoExternalLoads guard;
    xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(schemaBytes.constData(), int(schemaBytes.size()));
    if (!pctxt)
        return false;
    xmlSchemaSetParserStructuredErrors(pctxt, IgnoreErrors, nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(pctxt);
    xmlSchemaFreeParserCtxt(pctxt);
    if (!schema) {
        std::fprintf(stdout, "schema '%s' not accepted\n", qPrintable(schemaPath));
        return false;
    }

    xmlDoc* doc = ParseFile(path);
    if (!doc) {
        xmlSchemaFree(schema);
        return false;
    }
    DropRootNamespace(doc);
    bool ok = false;
    if (xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema)) {
        FirstError first;
        xmlSchemaSetValidStructuredErrors(vctxt, CollectError, &first);
        const int rc = xmlSchemaValidateDoc(vctxt, doc);
        xmlSchemaFreeValidCtxt(vctxt);
        if (rc != 0) {
            if (first.code == 0)
                first.code = rc;
            VeyMessageBox(QStringLiteral("Error code: %1\nReason: %2").arg(QString::number(first.code), first.message), Vey::MB_OK,
                          QStringLiteral("Parse Error"));
        } else {
            ok = true;
        }
    }
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
    return ok;
}

bool CSouXmlReader::SelectNodes(const QString& path)
{
    m_nodes.clear();
    m_selected = false;
    if (!m_doc)
        return false;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QList<xmlNode*> level;
    xmlNode* root = xmlDocGetRootElement(m_doc);
    if (!parts.isEmpty() && root && QString::fromUtf8(reinterpret_cast<const char*>(root->name)) == parts.first())
        level.append(root);
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray name = parts[i].toUtf8();
        QList<xmlNode*> next;
        for (xmlNode* n : level)
            for (xmlNode* c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name.constData()))
                    next.append(c);
        level = next;
    }
    m_nodes = level;
    m_selected = true;
    MoveFirst();
    return true;
}

void CSouXmlReader::MoveFirst()
{
    if (!m_selected)
        return;
    m_next = 0;
    m_beforeFirst = true;
    m_end = m_nodes.isEmpty();
    ReadNext();
}

bool CSouXmlReader::ReadNext()
{
    if (!m_selected || m_next >= m_nodes.size()) {
        m_end = true;
        return false;
    }
    ReadRecord(m_nodes[m_next++]);
    m_beforeFirst = false;
    return true;
}

void CSouXmlReader::ClearValues()
{
    for (QString* v : {&nazwisko, &imie, &poziom, &symbol, &skrot, &ulica, &nr_domu, &nr_lok, &kod, &miejscowosc,
                       &poczta, &tel, &e_mail, &pesel})
        v->clear();
}

void CSouXmlReader::ReadRecord(xmlNode* node)
{
    ClearValues();
    nazwisko = Attr(node, "nazwisko");
    imie = Attr(node, "imie");
    pesel = Attr(node, "pesel");
    if (m_kind == Pupils) {
        if (xmlNode* a = ChildElement(node, "ADRES_U")) {
            ulica = Attr(a, "ulica");
            nr_domu = Attr(a, "nr_domu");
            nr_lok = Attr(a, "nr_lok");
            miejscowosc = Attr(a, "miejscowosc");
            kod = Attr(a, "kod");
            poczta = Attr(a, "poczta");
            tel = Attr(a, "tel");
            e_mail = Attr(a, "e_mail");
        }
        if (xmlNode* s = ChildElement(node, "SZKOLA")) {
            skrot = Attr(s, "skrot");
            if (xmlNode* m = ChildElement(s, "MIEJSCE")) {
                poziom = Attr(m, "poziom");
                symbol = Attr(m, "symbol");
            }
        }
    } else {
        miejscowosc = Attr(node, "miejscowosc");
        ulica = Attr(node, "ulica");
        poczta = Attr(node, "poczta");
        nr_domu = Attr(node, "nr_domu");
        nr_lok = Attr(node, "nr_mieszkania");
        kod = Attr(node, "kod");
    }
}
