#include "xmlreferences.h"

#include "vtk_libxml2.h"
#include "vtksys/SystemTools.hxx"
// clang-format off
#include VTKLIBXML2_HEADER(parser.h)
#include VTKLIBXML2_HEADER(tree.h)
#include VTKLIBXML2_HEADER(uri.h)
#include VTKLIBXML2_HEADER(xmlerror.h)
#include VTKLIBXML2_HEADER(xmlreader.h)
#include VTKLIBXML2_HEADER(xpath.h)
// clang-format on

#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

namespace
{
/// References followed one inside another at most: a chain longer than this is not a file any
/// writer makes, and each step costs a frame of the stack.
constexpr std::size_t MostNestedReferences = 64;
/// Bytes of elements copied in all at most: references to references can double the document
/// at every step.
constexpr std::size_t MostCopiedBytes = std::size_t(256) << 20;
/// XPath steps one reference may take.
constexpr unsigned long MostPathSteps = 10000000;
/// Depth of elements the copies may reach: the libraries and the copy itself recurse over it.
constexpr int MostDepth = 256;

class ReferenceScan : public korva::XmlNodeCheck
{
public:
  explicit ReferenceScan(std::shared_ptr<bool> found)
    : Found(std::move(found))
  {
  }

  bool Visit(xmlTextReaderPtr reader) override
  {
    if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT)
    {
      return true;
    }
    xmlChar* reference = xmlTextReaderGetAttribute(reader, BAD_CAST "Reference");
    if (reference)
    {
      xmlFree(reference);
      *this->Found = true;
    }
    return !*this->Found;
  }

private:
  std::shared_ptr<bool> Found;
};

std::string Text(const xmlChar* text)
{
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

/// The attribute's value and whether the element has it.
bool Property(xmlNodePtr element, const char* name, std::string& value)
{
  xmlChar* text = xmlGetNoNsProp(element, BAD_CAST name);
  if (!text)
  {
    return false;
  }
  value = Text(text);
  xmlFree(text);
  return true;
}

bool IsReference(xmlNodePtr element)
{
  return element->type == XML_ELEMENT_NODE && xmlHasNsProp(element, BAD_CAST "Reference", nullptr);
}

xmlNodePtr FirstElementChild(xmlNodePtr node)
{
  for (xmlNodePtr child = node->children; child; child = child->next)
  {
    if (child->type == XML_ELEMENT_NODE)
    {
      return child;
    }
  }
  return nullptr;
}

xmlNodePtr NextElementSibling(xmlNodePtr node)
{
  for (xmlNodePtr next = node->next; next; next = next->next)
  {
    if (next->type == XML_ELEMENT_NODE)
    {
      return next;
    }
  }
  return nullptr;
}

std::string Trimmed(const std::string& text)
{
  const char* blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::string::npos ? std::string()
                                    : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// Bytes the element and everything in it take, roughly as text, and the depth of elements in
/// it (1 for the element alone); walked without recursion.
std::size_t CopyBytes(xmlNodePtr root, int& height)
{
  std::size_t bytes = 0;
  height = 0;
  int depth = 1;
  xmlNodePtr node = root;
  while (node)
  {
    bytes += 64 + (node->content ? static_cast<std::size_t>(xmlStrlen(node->content)) : 0);
    height = std::max(height, depth);
    if (node->children && node->type == XML_ELEMENT_NODE)
    {
      node = node->children;
      ++depth;
      continue;
    }
    while (node != root && !node->next)
    {
      node = node->parent;
      --depth;
    }
    node = node == root ? nullptr : node->next;
  }
  return bytes;
}

/// Elements above the node (0 for the root element).
int DepthOf(xmlNodePtr node)
{
  int depth = 0;
  for (xmlNodePtr parent = node->parent; parent && parent->type == XML_ELEMENT_NODE;
       parent = parent->parent)
  {
    ++depth;
  }
  return depth;
}

void Quiet(void*, xmlErrorPtr) {}

/// Replaces the references of one document, depth first, refusing cycles.
class Resolver
{
public:
  explicit Resolver(xmlDocPtr document)
    : Document(document)
    , Paths(xmlXPathNewContext(document))
  {
    if (this->Paths)
    {
      this->Paths->error = Quiet;
      this->Paths->opLimit = MostPathSteps;
    }
  }
  ~Resolver()
  {
    if (this->Paths)
    {
      xmlXPathFreeContext(this->Paths);
    }
  }
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  /// Resolves every reference below node (the node itself is not one).
  bool ResolveBelow(xmlNodePtr node);

  std::string Problem;

private:
  xmlNodePtr Resolve(xmlNodePtr element);
  xmlNodePtr Target(xmlNodePtr element, const std::string& path);
  bool Path(xmlNodePtr element, std::string& path);
  std::string Describe(xmlNodePtr element, const std::string& path) const;

  xmlDocPtr Document;
  xmlXPathContextPtr Paths;
  /// The references being followed, outermost first.
  std::vector<xmlNodePtr> Following;
  /// Elements known to hold no reference any more.
  std::set<xmlNodePtr> Resolved;
  std::size_t Copied = 0;
};

std::string Resolver::Describe(xmlNodePtr element, const std::string& path) const
{
  return "the reference \"" + path + "\" of a <" + Text(element->name) + "> element (line " +
    std::to_string(xmlGetLineNo(element)) + ")";
}

bool Resolver::Path(xmlNodePtr element, std::string& path)
{
  Property(element, "Reference", path);
  if (xmlStrcasecmp(BAD_CAST path.c_str(), BAD_CAST "XML") == 0)
  {
    xmlChar* content = xmlNodeGetContent(element);
    path = Text(content);
    xmlFree(content);
  }
  path = Trimmed(path);
  if (path.empty())
  {
    this->Problem = "a <" + Text(element->name) + "> element (line " +
      std::to_string(xmlGetLineNo(element)) + ") is a reference without a path";
    return false;
  }
  return true;
}

xmlNodePtr Resolver::Target(xmlNodePtr element, const std::string& path)
{
  if (!this->Paths)
  {
    this->Problem = "no XPath context for " + this->Describe(element, path);
    return nullptr;
  }
  this->Paths->node = reinterpret_cast<xmlNodePtr>(this->Document);
  this->Paths->opCount = 0;
  xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST path.c_str(), this->Paths);
  xmlNodePtr target = nullptr;
  if (!found)
  {
    this->Problem = this->Describe(element, path) + " is not an XPath that can be followed";
  }
  else if (found->type != XPATH_NODESET || xmlXPathNodeSetIsEmpty(found->nodesetval))
  {
    this->Problem = this->Describe(element, path) + " names no element of the file";
  }
  else if (found->nodesetval->nodeTab[0]->type != XML_ELEMENT_NODE)
  {
    this->Problem = this->Describe(element, path) + " names something other than an element";
  }
  else
  {
    // As the Xdmf2 library does, the first element the path names.
    target = found->nodesetval->nodeTab[0];
    if (!xmlStrEqual(target->name, element->name))
    {
      this->Problem = this->Describe(element, path) + " names a <" + Text(target->name) +
        "> element, not a <" + Text(element->name) + ">";
      target = nullptr;
    }
  }
  if (found)
  {
    xmlXPathFreeObject(found);
  }
  return target;
}

xmlNodePtr Resolver::Resolve(xmlNodePtr element)
{
  std::string path;
  if (!this->Path(element, path))
  {
    return nullptr;
  }
  if (std::find(this->Following.begin(), this->Following.end(), element) != this->Following.end())
  {
    this->Problem = this->Describe(element, path) + " leads back to itself (a reference cycle)";
    return nullptr;
  }
  if (this->Following.size() >= MostNestedReferences)
  {
    this->Problem = this->Describe(element, path) + " is followed through more than " +
      std::to_string(MostNestedReferences) + " references";
    return nullptr;
  }
  xmlNodePtr target = this->Target(element, path);
  if (!target)
  {
    return nullptr;
  }
  this->Following.push_back(element);
  const bool targetResolved =
    IsReference(target) ? (target = this->Resolve(target)) != nullptr : this->ResolveBelow(target);
  this->Following.pop_back();
  if (!targetResolved)
  {
    return nullptr;
  }
  int height = 0;
  this->Copied += CopyBytes(target, height);
  if (this->Copied > MostCopiedBytes)
  {
    this->Problem = this->Describe(element, path) + " makes the references copy more than " +
      std::to_string(MostCopiedBytes >> 20) + " MiB";
    return nullptr;
  }
  if (DepthOf(element) + height > MostDepth)
  {
    this->Problem = this->Describe(element, path) + " nests elements more than " +
      std::to_string(MostDepth) + " deep";
    return nullptr;
  }
  xmlNodePtr copy = xmlDocCopyNode(target, this->Document, 1);
  if (!copy)
  {
    this->Problem = "not enough memory to copy " + this->Describe(element, path);
    return nullptr;
  }
  // What the referencing element states itself (a name, say) is kept.
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
  {
    if (!xmlStrEqual(attribute->name, BAD_CAST "Reference") && !attribute->ns)
    {
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
      xmlSetProp(copy, attribute->name, value);
      xmlFree(value);
    }
  }
  xmlReplaceNode(element, copy);
  xmlFreeNode(element);
  this->Resolved.insert(copy);
  return copy;
}

bool Resolver::ResolveBelow(xmlNodePtr root)
{
  if (this->Resolved.count(root))
  {
    return true;
  }
  // Depth first without recursion: documents may nest deeply.
  xmlNodePtr node = FirstElementChild(root);
  while (node)
  {
    if (IsReference(node))
    {
      node = this->Resolve(node);
      if (!node)
      {
        return false;
      }
    }
    else if (!this->Resolved.count(node) && FirstElementChild(node))
    {
      node = FirstElementChild(node);
      continue;
    }
    while (node != root && !NextElementSibling(node))
    {
      node = node->parent;
    }
    node = node == root ? nullptr : NextElementSibling(node);
  }
  this->Resolved.insert(root);
  return true;
}

bool IsFormat(xmlNodePtr element, const char* format)
{
  std::string value;
  return Property(element, "Format", value) &&
    xmlStrcasecmp(BAD_CAST value.c_str(), BAD_CAST format) == 0;
}

/// The location made absolute against folder when it is relative.
std::string Absolute(const std::string& location, const std::string& folder)
{
  const std::string trimmed = Trimmed(location);
  return trimmed.empty() || trimmed[0] == '/' ? location : folder + "/" + trimmed;
}

/// The files a heavy data item names, made absolute: each "|" separated part of an HDF item's
/// text (file:dataset), every other part of a binary or TIFF item's (file, then its layout).
void MakeItemPathsAbsolute(xmlNodePtr item, const std::string& folder)
{
  const bool hdf = IsFormat(item, "HDF");
  if (!hdf && !IsFormat(item, "Binary") && !IsFormat(item, "TIFF"))
  {
    return;
  }
  xmlChar* content = xmlNodeGetContent(item);
  const std::string text = Text(content);
  xmlFree(content);
  std::string rewritten;
  std::size_t start = 0;
  for (std::size_t part = 0; start <= text.size(); ++part)
  {
    const std::size_t bar = std::min(text.find('|', start), text.size());
    const std::string piece = text.substr(start, bar - start);
    const bool names = hdf ? piece.find(':') != std::string::npos : part % 2 == 0;
    rewritten += (part ? "|" : "") + (names ? Absolute(piece, folder) : piece);
    start = bar + 1;
  }
  xmlNodeSetContent(item, nullptr);
  xmlNodeAddContent(item, BAD_CAST rewritten.c_str());
}

void MakeElementPathsAbsolute(xmlNodePtr element, xmlDocPtr document, const std::string& folder)
{
  if (xmlStrEqual(element->name, BAD_CAST "DataItem") ||
    xmlStrEqual(element->name, BAD_CAST "DataStructure"))
  {
    MakeItemPathsAbsolute(element, folder);
  }
  std::string href;
  if (xmlStrEqual(element->name, BAD_CAST "include") && Property(element, "href", href))
  {
    xmlChar* location = xmlBuildURI(BAD_CAST href.c_str(), document->URL);
    if (location)
    {
      xmlSetProp(element, BAD_CAST "href", location);
      xmlFree(location);
    }
  }
}

void MakePathsAbsolute(xmlNodePtr root, xmlDocPtr document, const std::string& folder)
{
  xmlNodePtr node = root;
  while (node)
  {
    MakeElementPathsAbsolute(node, document, folder);
    if (FirstElementChild(node))
    {
      node = FirstElementChild(node);
      continue;
    }
    while (node != root && !NextElementSibling(node))
    {
      node = node->parent;
    }
    node = node == root ? nullptr : NextElementSibling(node);
  }
}
}

namespace korva
{
std::unique_ptr<XmlNodeCheck> NewReferenceScan(std::shared_ptr<bool> found)
{
  return std::unique_ptr<XmlNodeCheck>(new ReferenceScan(std::move(found)));
}

bool ResolveReferences(const char* fileName, std::string& resolved, std::string& problem)
{
  resolved.clear();
  const std::string path = fileName ? vtksys::SystemTools::GetRealPath(fileName) : std::string();
  xmlDocPtr document = path.empty()
    ? nullptr
    : xmlReadFile(path.c_str(), nullptr,
        XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
          XML_PARSE_HUGE | XML_PARSE_BIG_LINES);
  xmlNodePtr root = document ? xmlDocGetRootElement(document) : nullptr;
  if (!root)
  {
    problem = "its references cannot be resolved: the file is not well-formed XML";
    if (document)
    {
      xmlFreeDoc(document);
    }
    return false;
  }
  bool done = false;
  {
    Resolver resolver(document);
    done = resolver.ResolveBelow(reinterpret_cast<xmlNodePtr>(document));
    problem = resolver.Problem;
  }
  root = xmlDocGetRootElement(document);
  if (done && !(root && FirstElementChild(root)))
  {
    // The Xdmf3 library takes the first item of a parsed text without asking whether it has one.
    problem = "the root element holds no element";
    done = false;
  }
  if (done)
  {
    // Inside the process a text has no folder: heavy data is found through absolute paths.
    MakePathsAbsolute(root, document, vtksys::SystemTools::GetFilenamePath(path));
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(document, &text, &size);
    done = text && size > 0;
    if (done)
    {
      resolved.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    }
    else
    {
      problem = "not enough memory for the file with its references resolved";
    }
    xmlFree(text);
  }
  xmlFreeDoc(document);
  return done;
}
}
