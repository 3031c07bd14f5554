// The statement cut out of the hidden page's hand-back address, and the
// statement type word of a launched product.
#include "core/services/TincanOperations.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

// Checks two pure functions of TincanOperations against tables, with no page or server involved.
// statementFromAddress takes the text after a marker, decodes it and yields an id with the stored
// text, or nothing. statementTypeWord maps a product type to the word used in a statement.
TEST(LearningRecordCapture, TheStatementIsCutOutOfTheAddress)
{
    struct Case
    {
        const char *name;
        const char *address;
        const char *id;   // nullptr: nothing captured
        const char *text; // the stored text
    };
    // The text runs from the first marker to the next one or the end. Percent escapes are decoded
    // and backslashes dropped before the JSON is parsed, so c\d is stored as cd, while \"hi\"
    // loses its escapes, breaks the JSON and captures nothing. The result must be an object whose
    // id is a string, which rules out 7 and the array.
    const Case cases[] = {
        {"percent escapes decoded", "dodizi-tincan:statement:CallForSaveTinCanObject:%7B%22id%22%3A%22a%201%22%7D",
         "a 1", "{\"id\":\"a 1\"}"},
        {"UTF-8 escapes", "x:CallForSaveTinCanObject:%7B%22id%22%3A%22%C3%A9%22%7D", "é", "{\"id\":\"é\"}"},
        {"up to a second marker", "x:CallForSaveTinCanObject:{\"id\":\"b\"}:CallForSaveTinCanObject:{\"id\":\"c\"}",
         "b", "{\"id\":\"b\"}"},
        {"one needing its backslashes", "x:CallForSaveTinCanObject:{\"id\":\"a\",\"t\":\"say \\\"hi\\\"\"}", nullptr,
         nullptr},
        {"backslashes removed, still JSON", "x:CallForSaveTinCanObject:{\"id\":\"c\\d\"}", "cd", "{\"id\":\"cd\"}"},
        {"no id", "x:CallForSaveTinCanObject:{\"verb\":\"v\"}", nullptr, nullptr},
        {"an id that is no text", "x:CallForSaveTinCanObject:{\"id\":7}", nullptr, nullptr},
        {"bad JSON", "x:CallForSaveTinCanObject:{\"id\":", nullptr, nullptr},
        {"a JSON array", "x:CallForSaveTinCanObject:[{\"id\":\"a\"}]", nullptr, nullptr},
        {"the marker in another case only", "x:callforsavetincanobject:{\"id\":\"a\"}", nullptr, nullptr},
        {"no marker", "qrc:/bundle/TinCan/index.html?userName=a", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto captured = TincanOperations::statementFromAddress(s(c.address));
        // Stops the test on a mismatch, so a null id or text is never converted below.
        ASSERT_EQ(captured.has_value(), c.id != nullptr);
        if (captured) {
            EXPECT_EQ(captured->id, s(c.id));
            EXPECT_EQ(captured->text, s(c.text));
        }
    }
}

TEST(LearningRecordCapture, TheTypeWordComparesExactly)
{
    // Case matters: "ebook" becomes "ePub", but "Ebook" has no entry and comes back unchanged, as
    // do "PDF" and "audio".
    const std::pair<const char *, const char *> cases[] = {
        {"ebook", "ePub"},  {"course", "simulation"}, {"simulation", "simulation"},
        {"SCORM", "scorm"}, {"scorm", "scorm"},       {"External Resources", "external resource"},
        {"Ebook", "Ebook"}, {"PDF", "PDF"},           {"audio", "audio"},
    };
    for (const auto &[type, word] : cases)
        EXPECT_EQ(TincanOperations::statementTypeWord(s(type)), s(word)) << type;
}
