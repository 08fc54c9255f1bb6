// How the load looks things up in the roster document: it finds a child by
// name, finds or creates one, takes an element's text and steps to the next
// sibling. Every case parses a small document of its own and looks below its
// root.

#include "Document.h"
#include "LoadError.h"
#include "RowName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

// Walks the sibling chain and keeps the node before its end, so the result can be a node of
// whatever kind stands last. A parent without children gives kNoNode, since the loop body never
// runs.
NodeId lastChild(const XmlTree& tree, NodeId parent)
{
    NodeId last = kNoNode;
    for (NodeId child = tree.firstChild(parent); child != kNoNode; child = tree.nextSibling(child))
        last = child;
    return last;
}

// Counts direct children of whatever kind, not just elements: `<r><a>1</a><!--c--><?p d?>t</r>`
// gives 4 for the root. What lies inside `<a>` is not counted.
std::size_t childCount(const XmlTree& tree, NodeId parent)
{
    std::size_t count = 0;
    for (NodeId child = tree.firstChild(parent); child != kNoNode; child = tree.nextSibling(child))
        ++count;
    return count;
}

// Find a child by name. The candidates hold distinct texts, so the text tells
// which one was found.
struct FindCase {
    const char* name;
    std::string xml;
    // Either a local name ("x") or a name with its prefix ("p:x"); the same argument to findChild
    // serves for both.
    std::string wanted;
    std::optional<std::string> foundText; // none: nothing is found
    // googletest finds this friend by argument-dependent lookup and prints the row's name in its
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }
};

class FindChild : public ::testing::TestWithParam<FindCase> {};

// Runs one row: looks for the wanted name directly below the root and identifies the node found by
// its text, because two candidates in a row may share a name.
TEST_P(FindChild, FindsTheFirstMatchingChildOrNothing)
{
    const FindCase& c = GetParam();
    Document document;
    document.openBytes(c.xml);
    const auto found = document.findChild(document.root(), c.wanted);
    if (!c.foundText) {
        // The message is built only if the expectation fails, and then `found` holds a node, so
        // dereferencing it here never touches an empty optional.
        EXPECT_FALSE(found.has_value()) << "found the child holding \"" << document.text(*found) << '"';
        return;
    }
    // Has to be an ASSERT: it leaves the test before the lines below dereference an empty
    // optional.
    ASSERT_TRUE(found.has_value());
    // In one row a comment, a processing instruction, a text and a CDATA section that all spell
    // "x" stand before the element; this check shows that none of them was taken for it.
    EXPECT_EQ(document.tree().kind(*found), NodeKind::Element);
    EXPECT_EQ(document.text(*found), *c.foundText);
}

// The rows fix two conditions for a match. The wanted name must equal the child's local or full
// name, letter case included. If the parent is in a namespace, the child's must be the same apart
// from ASCII letter case; if the parent is in none, the child's is ignored. In `<r
// xmlns="urn:a"><x xmlns="urn:b">1</x><x>2</x></r>` the first x is in urn:b and is passed over,
// the second inherits urn:a, so the text is "2". Under `<p:r xmlns:p="urn:a">` a plain `<x>`
// inherits nothing, as a prefixed declaration sets no default namespace, and does not match.
INSTANTIATE_TEST_SUITE_P(
    Table, FindChild,
    ::testing::Values(
        FindCase{"plain name", "<r><x>1</x></r>", "x", "1"},
        FindCase{"first of two in document order", "<r><x>1</x><x>2</x></r>", "x", "1"},
        FindCase{"other elements and nodes before it are passed over",
                 "<r><y>0</y><!--x--><?x x?>x<![CDATA[x]]><x>1</x></r>", "x", "1"},
        FindCase{"letter case counts", "<r><X>1</X></r>", "x", std::nullopt},
        FindCase{"exact case found after a near miss", "<r><X>1</X><x>2</x></r>", "x", "2"},
        FindCase{"longer name is no match", "<r><servernames>1</servernames><servername>2</servername></r>",
                 "servername", "2"},
        FindCase{"shorter name is no match", "<r><server>1</server></r>", "servername", std::nullopt},
        FindCase{"same length, other last letter", "<r><playerx>1</playerx></r>", "players", std::nullopt},
        FindCase{"no such child", "<r><y>1</y></r>", "x", std::nullopt},
        FindCase{"element without children", "<r/>", "x", std::nullopt},
        FindCase{"grandchild is not a child", "<r><y><x>1</x></y></r>", "x", std::nullopt},
        FindCase{"local name after a prefix", R"(<r><p:x xmlns:p="urn:p">1</p:x></r>)", "x", "1"},
        FindCase{"full name with its prefix", R"(<r><p:x xmlns:p="urn:p">1</p:x></r>)", "p:x", "1"},
        FindCase{"full name with another prefix", R"(<r><q:x xmlns:q="urn:p">1</q:x></r>)", "p:x",
                 std::nullopt},
        FindCase{"prefix alone is no match", R"(<r><p:x xmlns:p="urn:p">1</p:x></r>)", "p", std::nullopt},
        FindCase{"parent in no namespace ignores the child's", R"(<r><x xmlns="urn:a">1</x></r>)", "x", "1"},
        FindCase{"parent in no namespace, children in two namespaces",
                 R"(<r><p:x xmlns:p="urn:a">1</p:x><q:x xmlns:q="urn:b">2</q:x></r>)", "x", "1"},
        FindCase{"default namespace is inherited", R"(<r xmlns="urn:a"><x>1</x></r>)", "x", "1"},
        FindCase{"child that leaves the parent's namespace is passed over",
                 R"(<r xmlns="urn:a"><x xmlns="">1</x><x>2</x></r>)", "x", "2"},
        FindCase{"child in another namespace is passed over",
                 R"(<r xmlns="urn:a"><x xmlns="urn:b">1</x><x>2</x></r>)", "x", "2"},
        FindCase{"full name in another namespace is passed over",
                 R"(<r xmlns="urn:a"><q:x xmlns:q="urn:b">1</q:x></r>)", "q:x", std::nullopt},
        FindCase{"same namespace under another prefix",
                 R"(<p:r xmlns:p="urn:a" xmlns:q="urn:a"><q:x>1</q:x></p:r>)", "x", "1"},
        FindCase{"namespace names that differ in ASCII letter case only",
                 R"(<r xmlns="urn:Vardello"><x xmlns="URN:vARDELLO">1</x></r>)", "x", "1"},
        FindCase{"namespace name that extends the parent's",
                 R"(<r xmlns="urn:a"><x xmlns="urn:ab">1</x></r>)", "x", std::nullopt},
        FindCase{"prefixed parent, unprefixed children are in no namespace",
                 R"(<p:r xmlns:p="urn:a"><x>1</x></p:r>)", "x", std::nullopt},
        FindCase{"prefixed parent, child with the same prefix", R"(<p:r xmlns:p="urn:a"><p:x>1</p:x></p:r>)",
                 "x", "1"},
        FindCase{"prefixed parent, child's full name", R"(<p:r xmlns:p="urn:a"><p:x>1</p:x></p:r>)", "p:x",
                 "1"}),
    nameOfRow);

// Find or create: an existing child is returned as it is; a missing one is
// appended as the last child, in the parent's namespace with its prefix.
struct CreateCase {
    const char* name;
    std::string xml;
    std::string wanted;
    std::optional<std::string> existingText; // none: the child must be created
    // Compared only in rows that create a child, like the namespace below; rows with an
    // existingText leave both empty.
    std::string createdQualifiedName;
    std::string createdNamespace;
    friend void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.name; }
};

class FindOrCreateChild : public ::testing::TestWithParam<CreateCase> {};

// Takes one of two paths by the row: an existing child must come back with the tree unchanged, a
// missing one must appear at the end of the root's children, empty, and be found by later calls.
TEST_P(FindOrCreateChild, ReturnsTheChildOrAppendsAnEmptyOne)
{
    const CreateCase& c = GetParam();
    Document document;
    document.openBytes(c.xml);
    // Bound before the child is created and read again afterwards, so the checks rely on the
    // document changing this same tree in place.
    const XmlTree& tree = document.tree();
    const NodeId root = document.root();
    // Must be counted before findOrCreateChild runs, as that call may add the child which the
    // later counts are compared with.
    const std::size_t childrenBefore = childCount(tree, root);

    const NodeId child = document.findOrCreateChild(root, c.wanted);
    ASSERT_EQ(tree.kind(child), NodeKind::Element);
    if (c.existingText) {
        EXPECT_EQ(document.text(child), *c.existingText);
        // The text alone would not show a needless child added beside the existing one; the count
        // does.
        EXPECT_EQ(childCount(tree, root), childrenBefore) << "a child was created although one existed";
        return;
    }

    EXPECT_EQ(childCount(tree, root), childrenBefore + 1);
    EXPECT_EQ(lastChild(tree, root), child);
    // Checks the link of the new node itself: nothing may follow it, even where it was appended
    // after a comment, a processing instruction and a text.
    EXPECT_EQ(tree.nextSibling(child), kNoNode);
    EXPECT_EQ(tree.firstChild(child), kNoNode);
    EXPECT_EQ(document.text(child), "");
    // The new child takes the parent's prefix and namespace. For `<p:r
    // xmlns:p="urn:a"><x>1</x></p:r>` the x present is in no namespace and does not match, so a
    // second child is appended with the full name "p:x", the local name "x" and the namespace
    // "urn:a".
    EXPECT_EQ(tree.name(child).qualified, c.createdQualifiedName);
    EXPECT_EQ(tree.name(child).local, c.wanted);
    EXPECT_EQ(tree.name(child).namespaceUri, c.createdNamespace);
    // Created once: the next lookup finds it instead of adding another.
    EXPECT_EQ(document.findChild(root, c.wanted), child);
    // The lookup must accept the name and namespace that the creation gave the child; if the two
    // disagreed, each call would append one more, and the count below would grow.
    EXPECT_EQ(document.findOrCreateChild(root, c.wanted), child);
    EXPECT_EQ(childCount(tree, root), childrenBefore + 1);
}

// Whether a child is created follows the matching rules of findChild: `<X>` does not stand for
// "x", nor does an x with `xmlns=""` under a parent in urn:a, while a prefixed q:x does under a
// parent in no namespace.
INSTANTIATE_TEST_SUITE_P(
    Table, FindOrCreateChild,
    ::testing::Values(
        CreateCase{"existing child is returned", "<r><a/><x>1</x></r>", "x", "1", "", ""},
        CreateCase{"existing child found by local name", R"(<r><p:x xmlns:p="urn:p">1</p:x></r>)", "x", "1",
                   "", ""},
        CreateCase{"missing under an element without children", "<r/>", "x", std::nullopt, "x", ""},
        CreateCase{"appended after every other child", "<r><a>1</a><!--c--><?p d?>t</r>", "x", std::nullopt,
                   "x", ""},
        CreateCase{"letter case differs, so it is created", "<r><X>1</X></r>", "x", std::nullopt, "x", ""},
        CreateCase{"created in the parent's default namespace", R"(<r xmlns="urn:a"><x xmlns="">1</x></r>)",
                   "x", std::nullopt, "x", "urn:a"},
        CreateCase{"created with the parent's prefix", R"(<p:r xmlns:p="urn:a"><x>1</x></p:r>)", "x",
                   std::nullopt, "p:x", "urn:a"},
        CreateCase{"parent in no namespace, prefixed child elsewhere is found",
                   R"(<r><q:x xmlns:q="urn:b">1</q:x></r>)", "x", "1", "", ""}),
    nameOfRow);

// Only an element takes a child: under any other node the creation is refused.
struct RefusedCase {
    const char* name;
    std::string xml; // the root's first child is the node under which to create
    // The kind the parser must give that first child, checked before the call so that a row cannot
    // pass with another kind of node.
    NodeKind kind;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class FindOrCreateUnderNonElement : public ::testing::TestWithParam<RefusedCase> {};

// Each row's node carries "name" as its content or target, so the refusal is also tried where the
// wanted word is present but names no element.
TEST_P(FindOrCreateUnderNonElement, IsRefused)
{
    const RefusedCase& c = GetParam();
    Document document;
    document.openBytes(c.xml);
    const NodeId node = document.tree().firstChild(document.root());
    ASSERT_NE(node, kNoNode);
    ASSERT_EQ(document.tree().kind(node), c.kind);
    EXPECT_THROW(static_cast<void>(document.findOrCreateChild(node, "name")), LoadError);
    // The refusal must come before anything is attached: the node still has no child after the
    // exception.
    EXPECT_EQ(document.tree().firstChild(node), kNoNode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindOrCreateUnderNonElement,
    ::testing::Values(RefusedCase{"comment", "<r><!--name--></r>", NodeKind::Comment},
                      RefusedCase{"processing instruction", "<r><?name x?></r>", NodeKind::ProcessingInstruction},
                      RefusedCase{"text", "<r>name</r>", NodeKind::Text},
                      RefusedCase{"CDATA section", "<r><![CDATA[name]]></r>", NodeKind::CData}),
    nameOfRow);

// The text of an element is its child when that is its only child and a text
// or CDATA section, "" when it has no child, and a failure otherwise.
struct TextCase {
    const char* name;
    std::string xml;
    std::optional<std::string> text; // none: reading the text fails
    friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }
};

class ElementText : public ::testing::TestWithParam<TextCase> {};

// Reads the text of the root itself; a row without a text expects LoadError rather than an empty
// string, which is kept for elements that read as empty.
TEST_P(ElementText, IsTheOnlyPieceOrFails)
{
    const TextCase& c = GetParam();
    Document document;
    document.openBytes(c.xml);
    const NodeId root = document.root();
    if (!c.text) {
        EXPECT_THROW(static_cast<void>(document.text(root)), LoadError);
        return;
    }
    EXPECT_EQ(document.text(root), *c.text);
}

// Text and CDATA stay separate children, so `a<![CDATA[b]]>` is two pieces and fails instead of
// reading "ab". White space around other text is kept, but an element holding nothing else reads
// "". Inside CDATA nothing is expanded: `&amp;` comes back as those five characters.
INSTANTIATE_TEST_SUITE_P(
    Table, ElementText,
    ::testing::Values(
        TextCase{"one text child", "<r>Ota</r>", "Ota"},
        TextCase{"white space around the text is kept", "<r>  Ota Bo \t</r>", "  Ota Bo \t"},
        TextCase{"one CDATA child, markup left as it is", "<r><![CDATA[<b>&amp;</b>]]></r>", "<b>&amp;</b>"},
        TextCase{"empty element", "<r/>", ""},
        TextCase{"start and end tag", "<r></r>", ""},
        TextCase{"white space only", "<r>  \n\t </r>", ""},
        TextCase{"text interrupted by a comment", "<r>Ú<!--x-->dolí</r>", std::nullopt},
        TextCase{"text and a comment after it", "<r>Ota<!--x--></r>", std::nullopt},
        TextCase{"comment only", "<r><!--x--></r>", std::nullopt},
        TextCase{"comment between white space", "<r>  <!--x-->  </r>", std::nullopt},
        TextCase{"processing instruction only", "<r><?p d?></r>", std::nullopt},
        TextCase{"text interrupted by a processing instruction", "<r>a<?p d?>b</r>", std::nullopt},
        TextCase{"child element only", "<r><b>6</b></r>", std::nullopt},
        TextCase{"empty child element", "<r><b/></r>", std::nullopt},
        TextCase{"text and a child element", "<r>6<b/>0</r>", std::nullopt},
        TextCase{"child element among white space", "<r>\n  <b>6</b>\n</r>", std::nullopt},
        TextCase{"text then CDATA", "<r>a<![CDATA[b]]></r>", std::nullopt},
        TextCase{"CDATA then text", "<r><![CDATA[a]]>b</r>", std::nullopt},
        TextCase{"two CDATA sections", "<r><![CDATA[a]]><![CDATA[b]]></r>", std::nullopt}),
    nameOfRow);

TEST(NextSibling, VisitsEveryKindOfNodeInDocumentOrder)
{
    Document document;
    document.openBytes("<r>\n"
                       "  <a/>\n"
                       "  <!--c-->\n"
                       "  <?p d?>\n"
                       "  text\n"
                       "  <![CDATA[x]]>\n"
                       "  <b><c/></b>\n"
                       "</r>");
    // Six nodes, although line breaks and indentation stand between them: runs of white space
    // alone yield no node. The c inside b is missing because the walk stays on one level.
    const std::vector<NodeKind> expected{NodeKind::Element, NodeKind::Comment,
                                         NodeKind::ProcessingInstruction, NodeKind::Text,
                                         NodeKind::CData,   NodeKind::Element};
    std::vector<NodeKind> visited;
    // firstChild returns a plain NodeId, so the optional starts out filled and the loop counts on
    // the root having a child, as it does here. From then on the empty optional from nextSibling
    // ends it.
    for (std::optional<NodeId> node = document.tree().firstChild(document.root()); node;
         node = document.nextSibling(*node))
        visited.push_back(document.tree().kind(*node));
    EXPECT_EQ(visited, expected);
}

// The root has siblings too: the comment after its end tag follows it at the document's top level,
// and nothing follows the comment.
TEST(NextSibling, OfTheRootIsWhatFollowsItInTheFile)
{
    Document document;
    document.openBytes("<r><a/></r><!--after-->");
    const NodeId root = document.root();
    const auto after = document.nextSibling(root);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(document.tree().kind(*after), NodeKind::Comment);
    EXPECT_FALSE(document.nextSibling(*after).has_value());
    // A last child has no next sibling, whatever follows its parent.
    EXPECT_FALSE(document.nextSibling(document.tree().firstChild(root)).has_value());
}

// Asking for the root fails both before a document was ever opened and after one was closed, so
// close must leave no earlier root behind.
TEST(DocumentRoot, IsAFailureWhenNothingIsOpen)
{
    Document document;
    EXPECT_THROW(static_cast<void>(document.root()), LoadError);
    document.openBytes("<r/>");
    document.close();
    EXPECT_THROW(static_cast<void>(document.root()), LoadError);
}

} // namespace
} // namespace roster::testing
