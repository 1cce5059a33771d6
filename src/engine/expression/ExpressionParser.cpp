// SPDX-License-Identifier: Apache-2.0
#include "engine/expression/ExpressionParser.h"

#include <QLocale>

#include <vector>

#include "app/BoundedText.h"
#include "engine/expression/ExpressionLexer.h"

namespace ostrivan::engine {

namespace {

// The digits of a number literal from its first to its last that is not 0 ("0.0120" has 2,
// "1000" 1): how many a double must hold for it to stay what was written.
int significantDigits(const QString& literal) {
    // Positions count digits only, not the point: in "10.5" the first is 0 and the last is 2,
    // which makes 3 digits. Zeros between the two count, zeros outside them do not.
    qsizetype first = -1, last = -1, index = 0;
    for (const QChar c : literal) {
        if (c == u'.') continue;
        if (c != u'0') {
            if (first < 0) first = index;
            last = index;
        }
        ++index;
    }
    // A literal of nothing but zeros never sets first and counts as 0 digits.
    return first < 0 ? 0 : int(last - first + 1);
}

// Thrown inside the parser only, caught by parseExpression.
struct SyntaxError {
    QString message;
};

// Deeper nesting than this is no report expression; it would only use up the stack.
constexpr int kMaxDepth = 64;
// This also bounds what kMaxDepth does not: a chain such as 1+1+1 is built by a loop without a
// Depth guard, yet each operator puts the tree one level deeper on its left.
constexpr int kMaxLength = 2000;

// Recursive descent with one method for each level of binding, from expression() (loosest) down to
// primary() (tightest). Each method takes the tokens of its own construct and leaves next_ on the
// first one it cannot use, for its caller to judge. The token list must end with End, as
// lexExpression leaves it.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // expression() stops quietly at a token it cannot use, so "1 2" would pass as 1 without the
    // check for End.
    std::unique_ptr<ExprNode> whole() {
        auto node = expression();
        if (peek().kind != Token::End) unexpected(QStringLiteral("运算符或表达式的结尾"));
        return node;
    }

private:
    const Token& peek() const { return tokens_[next_]; }
    // Never steps past the last token, so peek() stays valid after End. The list does not change
    // while parsing, so a returned reference outlives later calls of take().
    const Token& take() { return tokens_[next_ < tokens_.size() - 1 ? next_++ : next_]; }
    bool symbol(const char* s) const {
        return peek().kind == Token::Symbol && peek().text == QLatin1String(s);
    }
    // The lexer knows no keywords and delivers them as Name tokens; they are told apart here, by
    // where the grammar looks for them.
    bool keyword(const char* k) const {
        return peek().kind == Token::Name && peek().text.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
    }
    // Token positions already include the offset, so only the step from 0-based to 1-based is
    // added.
    [[noreturn]] void fail(int pos, const QString& what) const {
        throw SyntaxError{QStringLiteral("第 %1 个字符%2").arg(pos + 1).arg(what)};
    }
    [[noreturn]] void unexpected(const QString& wanted) const {
        const Token& t = peek();
        const QString got = t.kind == Token::End    ? QStringLiteral("表达式的结尾")
                            : t.kind == Token::Text ? QStringLiteral("文本")
                                                    : QStringLiteral("“%1”").arg(t.text);
        fail(t.pos, QStringLiteral("处应为%1,而不是%2").arg(wanted, got));
    }
    void expectSymbol(const char* s, const QString& wanted) {
        if (!symbol(s)) unexpected(wanted);
        take();
    }
    // Counts one level for as long as it lives, so returns and exceptions both give the level
    // back. Parentheses cost one level, a call two (its own and its argument's expression()):
    // f(f(1)) reaches 5. If the constructor throws, its destructor does not run and depth_ stays
    // raised, but the parse ends there.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxDepth) p.fail(p.peek().pos, QStringLiteral("处嵌套过深(最多 64 层)"));
        }
        ~Depth() { --p.depth_; }
    };

    // The type is left for the caller, and in this parser only literals set it.
    static std::unique_ptr<ExprNode> node(ExprNode::Kind kind, int pos) {
        auto n = std::make_unique<ExprNode>();
        n->kind = kind;
        n->pos = pos;
        return n;
    }
    // The position is that of the operator, not of the left operand. op is the sign itself or a
    // letter standing for a longer operator, such as 'o' for or and 'l' for "<=".
    static std::unique_ptr<ExprNode> binary(char op, int pos, std::unique_ptr<ExprNode> a,
                                            std::unique_ptr<ExprNode> b) {
        auto n = node(ExprNode::Binary, pos);
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<ExprNode> expression() {
        Depth depth(*this);
        if (keyword("if")) {
            auto n = node(ExprNode::If, take().pos);
            // The arguments are kept in the order condition, then, else. The else branch is a
            // whole expression, so "if a then 1 else 2 + 3" adds 3 within the else branch only.
            n->args.push_back(expression());
            if (!keyword("then")) unexpected(QStringLiteral("“then”"));
            take();
            n->args.push_back(expression());
            if (!keyword("else")) unexpected(QStringLiteral("“else”"));
            take();
            n->args.push_back(expression());
            return n;
        }
        return disjunction();
    }
    std::unique_ptr<ExprNode> disjunction() {
        auto left = conjunction();
        while (keyword("or")) {
            const int pos = take().pos;
            left = binary('o', pos, std::move(left), conjunction());
        }
        return left;
    }
    std::unique_ptr<ExprNode> conjunction() {
        auto left = negation();
        while (keyword("and")) {
            const int pos = take().pos;
            left = binary('a', pos, std::move(left), negation());
        }
        return left;
    }
    std::unique_ptr<ExprNode> negation() {
        if (keyword("not")) {
            // "not not not a" recurses here without passing through expression(), so it needs a
            // guard of its own. The operand may be a comparison: "not a = b" negates a = b.
            Depth depth(*this);
            auto n = node(ExprNode::Unary, take().pos);
            n->op = 'n';
            n->args.push_back(negation());
            return n;
        }
        return comparison();
    }
    std::unique_ptr<ExprNode> comparison() {
        auto left = joining();
        // Symbols are compared as whole tokens, so "<" does not match "<=" and the order of the
        // table does not matter. Both spellings of unequal give '!'.
        static const struct {
            const char* symbol;
            char op;
        } ops[] = {{"=", '='}, {"<>", '!'}, {"!=", '!'}, {"<=", 'l'}, {">=", 'g'}, {"<", '<'}, {">", '>'}};
        for (const auto& o : ops)
            if (symbol(o.symbol)) {
                const int pos = take().pos;
                auto n = binary(o.op, pos, std::move(left), joining());
                // Comparisons do not chain: "1 < x < 5" faults at the second "<", with a message
                // that tells the writer to use and.
                for (const auto& again : ops)
                    if (symbol(again.symbol))
                        fail(peek().pos, QStringLiteral("处不能连着比较(用 and 连接两个比较)"));
                return n;
            }
        return left;
    }
    std::unique_ptr<ExprNode> joining() {
        // Joining binds looser than arithmetic: 'n' & 1 + 2 joins the text with the sum 3.
        auto left = sum();
        while (symbol("&")) {
            const int pos = take().pos;
            left = binary('&', pos, std::move(left), sum());
        }
        return left;
    }
    std::unique_ptr<ExprNode> sum() {
        auto left = product();
        while (symbol("+") || symbol("-")) {
            const Token& t = take();
            // Wrapping the tree so far as the left operand groups from the left: 10 - 3 - 2 is (10
            // - 3) - 2 = 5. The token reference t is still good while product() takes further
            // tokens.
            left = binary(t.text[0].toLatin1(), t.pos, std::move(left), product());
        }
        return left;
    }
    std::unique_ptr<ExprNode> product() {
        auto left = unary();
        while (symbol("*") || symbol("/") || symbol("%")) {
            const Token& t = take();
            left = binary(t.text[0].toLatin1(), t.pos, std::move(left), unary());
        }
        return left;
    }
    std::unique_ptr<ExprNode> unary() {
        if (symbol("-")) {
            // The lexer gives numbers no sign, so -5 is a negation over the literal 5. As
            // product() asks for unary() on both sides, "2 * -3" needs no parentheses.
            Depth depth(*this);
            auto n = node(ExprNode::Unary, take().pos);
            n->op = '-';
            n->args.push_back(unary());
            return n;
        }
        return primary();
    }
    std::unique_ptr<ExprNode> primary() {
        const Token& t = peek();
        switch (t.kind) {
            case Token::Number: {
                // A number computes exactly to 15 significant digits (a double): one written
                // with more would print rounded.
                if (const int digits = significantDigits(t.text); digits > 15)
                    fail(t.pos, QStringLiteral("处的数 %1 有 %2 位有效数字,超过了能准确计算的 15 位")
                                    .arg(bounded(t.text, 40))
                                    .arg(digits));
                auto n = node(ExprNode::Literal, t.pos);
                // The C locale reads "." as the decimal point whatever the system's settings are.
                n->value = Value::ofNumber(QLocale::c().toDouble(t.text));
                n->type = ValueType::Number;
                take();
                return n;
            }
            case Token::Text: {
                auto n = node(ExprNode::Literal, t.pos);
                n->value = Value::ofText(t.text);
                n->type = ValueType::Text;
                take();
                return n;
            }
            case Token::Parameter:
            case Token::Total: {
                auto n = node(t.kind == Token::Parameter ? ExprNode::Parameter : ExprNode::Total, t.pos);
                // The name is kept as written; whether it exists is not asked here.
                n->name = t.text;
                take();
                return n;
            }
            case Token::Special: {
                static const struct {
                    const char* name;
                    Special special;
                } specials[] = {{"PageNumber", Special::PageNumber},
                                {"PageCount", Special::PageCount},
                                {"PrintDate", Special::PrintDate},
                                {"RowNumber", Special::RowNumber},
                                {"GroupRowNumber", Special::GroupRowNumber}};
                // Unlike keywords these match by exact case: "@pagenumber" faults.
                for (const auto& s : specials)
                    if (t.text == QLatin1String(s.name)) {
                        auto n = node(ExprNode::SpecialValue, t.pos);
                        n->special = s.special;
                        take();
                        return n;
                    }
                fail(t.pos,
                     QStringLiteral("的“@%1”未知:特殊值为 @PageNumber、@PageCount、@PrintDate、@RowNumber、"
                                    "@GroupRowNumber")
                         .arg(t.text));
            }
            case Token::Name:
                return name();
            case Token::Symbol:
                // Parentheses leave no node of their own; the grouping lives on in the shape of
                // the tree.
                if (symbol("(")) {
                    take();
                    auto inner = expression();
                    expectSymbol(")", QStringLiteral("“)”"));
                    return inner;
                }
                [[fallthrough]];
            case Token::End:
                break;
        }
        unexpected(QStringLiteral("值、字段、参数或“(”"));
    }
    std::unique_ptr<ExprNode> name() {
        const Token first = take();
        static const char* const reserved[] = {"if", "then", "else", "and", "or", "not"};
        // Keywords in their proper places are taken by the methods above, so one that arrives here
        // stands where a value was due, as in "1 + then". An if used as an operand must be in
        // parentheses for the same reason.
        for (const char* r : reserved)
            if (first.text.compare(QLatin1String(r), Qt::CaseInsensitive) == 0)
                fail(first.pos, QStringLiteral("处的“%1”是关键字,这里应为值").arg(first.text));
        const QString lower = first.text.toLower();
        if (lower == u"true" || lower == u"false") {
            auto n = node(ExprNode::Literal, first.pos);
            n->value = Value::ofBoolean(lower == u"true");
            n->type = ValueType::Boolean;
            return n;
        }
        if (lower == u"null") {
            auto n = node(ExprNode::Literal, first.pos);
            n->type = ValueType::Null;
            return n;
        }
        // Comes after the keywords and literals, so none of those can be a function name. Spaces
        // before the parenthesis make no difference, since the lexer drops them.
        if (symbol("(")) {
            Depth depth(*this);
            take();
            auto n = node(ExprNode::Call, first.pos);
            // Function names are lowered, so SUM and Sum are one function; field names keep their
            // case.
            n->name = lower;
            // An empty list is accepted, but "f(1,)" is not: after a comma expression() must find
            // a value.
            if (!symbol(")")) {
                n->args.push_back(expression());
                while (symbol(",")) {
                    take();
                    n->args.push_back(expression());
                }
            }
            expectSymbol(")", QStringLiteral("“,”或“)”"));
            return n;
        }
        auto n = node(ExprNode::Field, first.pos);
        if (symbol(".")) {
            take();
            // A name after the point is not held against the keywords, so a field called "if" can
            // be reached as Orders.if. Only one point is taken; in "a.b.c" the second is left over
            // and faults.
            if (peek().kind != Token::Name) unexpected(QStringLiteral("字段名"));
            n->dataSet = first.text;
            n->name = take().text;
        } else {
            n->name = first.text;
        }
        return n;
    }

    std::vector<Token> tokens_;
    // Index of the token to be read next, always within tokens_.
    size_t next_ = 0;
    int depth_ = 0;
};

}  // namespace

std::unique_ptr<Expression> parseExpression(const QString& text, QString* error, int offset) {
    // A report's expression fits on a line or two; a longer one would only nest deeper.
    if (text.size() > kMaxLength) {
        *error = QStringLiteral("第 %1 个字符起的表达式太长(最多 %2 个字符)").arg(offset + 1).arg(kMaxLength);
        return nullptr;
    }
    std::vector<Token> tokens = lexExpression(text, offset, error);
    // The lexer has already set the error.
    if (tokens.empty()) return nullptr;
    // Only the End token is there: the text was empty or all spaces.
    if (tokens.size() == 1) {
        *error = QStringLiteral("第 %1 个字符处缺少表达式").arg(offset + 1);
        return nullptr;
    }
    try {
        auto expression = std::make_unique<Expression>();
        expression->source = text;
        // On a syntax error the exception destroys the half-built tree, so the caller gets either
        // a whole expression or none.
        expression->root = Parser(std::move(tokens)).whole();
        return expression;
    } catch (const SyntaxError& e) {
        *error = e.message;
        return nullptr;
    }
}

}  // namespace ostrivan::engine
