// The scale string parser: the weight field, stability rules, the length
// check and the socket stream cut, on the layouts stations use.
#include "equipment/Balanca.h"
#include "equipment/PacketSplitter.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

using equipment::TBalanca;

namespace {

// STX-framed layout: weight at 3 for 6 with 3 decimals, "E" at 1 means stable.
TBalanca exampleLayout(QChar separator = u',') {
    TBalanca b(separator);
    b.PosicaoInicioPeso = 3;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
    b.PosicaoCaracterEstabilizacao = 1;
    b.CaracterPesoEstavel = QStringLiteral("E");
    b.CaracterInicioString = 2;
    return b;
}

struct FrameCase {
    const char* frame;
    bool read;  // false: a malformed frame, no reading
    double weight;
    bool stable;
};

TEST(TBalanca, WeightFieldAndStabilityCharacter) {
    const FrameCase cases[] = {
        {"E 01.250kg", true, 1.25, true},
        {"M 01.250kg", true, 1.25, false},
        {"E -0.120kg", false, 0, false},  // a minus sign is not a digit
        {"E  1.250kg", true, 1.25, true},
        {"E 1 250 kg", false, 0, false},  // blank inside the number: the conversion fails
        {"E 01.250\r\nkg", true, 1.25, true},
        {"E 0,1.250", true, 0.125, true},  // first comma and first point dropped
        {"E 12\t450", false, 0, false},    // a tab is neither digit nor blank
        {"E", false, 0, false},            // empty field
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.frame);
        // After a good frame of 0.5 kg, unstable: a malformed frame must not
        // hand that weight on as this frame's reading.
        TBalanca b = exampleLayout();
        b.processarString(QStringLiteral("M 00.500kg"));
        ASSERT_TRUE(b.StringProcessada());
        b.processarString(QString::fromLatin1(c.frame));
        EXPECT_EQ(b.StringProcessada(), c.read);
        if (c.read) {
            EXPECT_DOUBLE_EQ(b.Peso(), c.weight);
            EXPECT_EQ(b.PesoEstavel(), c.stable);
        } else {
            EXPECT_DOUBLE_EQ(b.Peso(), 0.5);  // the last good frame's, not a new reading
            EXPECT_FALSE(b.PesoEstavel());
        }
    }
}

TEST(TBalanca, DecimalsAndSeparators) {
    struct Case {
        const char* field;
        int decimals;
        QChar separator;
        double weight;
    } cases[] = {
        {"001234", 2, u',', 12.34}, {"1,234.5", 1, u',', 1234.5},
        {"1.2.3", 0, u'.', 12.3},  // one more point is allowed and read with a point separator
        {"1.2.3", 0, u',', -1},    // ... and fails with a comma separator: no reading
        {"1,2,3", 0, u',', -1},    // a second comma is not allowed: no reading
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TBalanca b(c.separator);
        b.PosicaoInicioPeso = 1;
        b.TamanhoPeso = static_cast<std::int16_t>(qstrlen(c.field));
        b.CasasDecimaisPeso = static_cast<std::int16_t>(c.decimals);
        b.processarString(QString::fromLatin1(c.field));
        EXPECT_EQ(b.StringProcessada(), c.weight >= 0);
        if (c.weight >= 0) EXPECT_DOUBLE_EQ(b.Peso(), c.weight);
    }
}

TEST(TBalanca, UnconfiguredLayoutGivesNoReading) {
    TBalanca b(u',');
    b.processarString(QStringLiteral("E 01.250kg"));
    EXPECT_FALSE(b.StringProcessada());  // an empty weight field is no weight
    EXPECT_EQ(b.Peso(), 0.0);
    EXPECT_FALSE(b.PesoEstavel());
}

TEST(TBalanca, RepeatedReadingsMakeAWeightStable) {
    TBalanca b = exampleLayout();
    b.UtilizaEstabilizacaoBalanca = 0;
    b.QuantidadeVerificacoesPeso = 3;
    const char* frames[] = {"E 01.000", "E 01.250", "E 01.250", "E 01.250", "E 01.250", "E 01.300"};
    const bool expected[] = {false, false, false, false, true, false};
    for (int i = 0; i < 6; ++i) {
        b.processarString(QString::fromLatin1(frames[i]));
        EXPECT_EQ(b.PesoEstavel(), expected[i]) << "frame " << i;
    }
}

TEST(TBalanca, PrixProtocolMakesEveryProcessedFrameStable) {
    TBalanca b = exampleLayout();
    b.UtilizaProtocoloPrt1 = true;
    b.processarString(QStringLiteral("M 01.250kg"));
    EXPECT_TRUE(b.PesoEstavel());
    b.UtilizaEstabilizacaoBalanca = 0;  // neither method configured: still stable under Prix
    b.processarString(QStringLiteral("M 02.250kg"));
    EXPECT_TRUE(b.PesoEstavel());
}

TEST(TBalanca, LengthCheckCutsLongFramesAndSkipsShortOnes) {
    TBalanca b = exampleLayout();
    b.TamanhoBuffer = 8;
    b.processarString(QStringLiteral("E 01.250kg"));
    EXPECT_TRUE(b.StringProcessada());
    EXPECT_DOUBLE_EQ(b.Peso(), 1.25);
    b.processarString(QStringLiteral("M 02.5"));  // shorter than 8: skipped
    EXPECT_FALSE(b.StringProcessada());
    EXPECT_DOUBLE_EQ(b.Peso(), 1.25);
    EXPECT_TRUE(b.PesoEstavel());
}

TEST(TBalanca, SocketStreamCut) {
    TBalanca b = exampleLayout();
    b.TamanhoBuffer = 10;
    QString frame = QStringLiteral("untouched");
    b.geraStringLeitura(QStringLiteral("ab"), frame);
    EXPECT_EQ(frame, QStringLiteral("untouched"));  // shorter than a frame: left as it was
    b.geraStringLeitura(QStringLiteral("\x02"
                                       "E 01.250kg\r\n"),
                        frame);
    EXPECT_EQ(frame, QStringLiteral("E 01.250kg"));
    EXPECT_EQ(b.StringSerial(), QStringLiteral("\r\n"));
    b.processarString(frame);
    EXPECT_DOUBLE_EQ(b.Peso(), 1.25);

    // An incomplete frame is kept from its start character.
    b.geraStringLeitura(QStringLiteral("xyz\x02"
                                       "E 02.0"),
                        frame);
    EXPECT_EQ(frame, QString());
    EXPECT_EQ(b.StringSerial(), QStringLiteral("\x02"
                                               "E 02.0"));
    b.geraStringLeitura(QStringLiteral("00kg"), frame);
    EXPECT_EQ(frame, QStringLiteral("E 02.000kg"));
}

TEST(TBalanca, SocketFramesDefaultTo25CharactersAndTheStreamStaysBounded) {
    TBalanca b = exampleLayout();
    QString frame;
    const QString body = QStringLiteral("E 01.250kg").leftJustified(25, u'-');
    b.geraStringLeitura(QStringLiteral("\x02") + body + QStringLiteral("tail"), frame);
    EXPECT_EQ(frame, body);

    // Without the start character the stream never yields a frame and keeps its last 200
    // characters.
    TBalanca noStart = exampleLayout();
    QString text;
    for (int i = 0; i < 300; ++i) text.append(QChar(u'a' + i % 26));
    noStart.geraStringLeitura(text, frame);
    EXPECT_EQ(frame, QString());
    EXPECT_EQ(noStart.StringSerial(), text.right(200));
}

// Toledo-style continuous output: STX, status, weight, CR.
QString toledoStream(const QList<int>& grams) {
    QString s;
    for (int g : grams)
        s += QStringLiteral("\x02") + QStringLiteral("E %1\r").arg(g, 6, 10, QChar(u'0'));
    return s;
}

TEST(TBalanca, StreamCutAtArbitraryReadBoundariesGivesTheSameWeights) {
    QList<int> grams;
    for (int i = 0; i < 200; ++i) grams << (i * 7919) % 100000;
    const QString stream = toledoStream(grams);
    QList<double> expected;
    for (int g : grams) expected << g / 1000.0;

    QRandomGenerator rng(20240611);
    for (int round = 0; round < 20; ++round) {
        // Socket path: chunks no longer than one frame, each poll cuts at most one frame.
        TBalanca socketScale = exampleLayout();
        socketScale.TamanhoBuffer = 9;  // "E 012345\r"
        // Serial path: the packet splitter cuts between STX and CR.
        TBalanca serialScale = exampleLayout();
        equipment::PacketSplitter splitter;
        splitter.setStartText("\x02");
        splitter.setStopText("\r");
        QList<double> viaSocket, viaSerial;
        splitter.setPacketHandler([&](QByteArrayView p) {
            serialScale.processarString(QString::fromLatin1(p));
            viaSerial << serialScale.Peso();
        });
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype n = std::min<qsizetype>(1 + rng.bounded(10), stream.size() - at);
            QString frame;
            socketScale.geraStringLeitura(QStringView(stream).sliced(at, n), frame);
            if (!frame.isEmpty()) {
                socketScale.processarString(frame);
                viaSocket << socketScale.Peso();
            }
            splitter.feed(stream.sliced(at, n).toLatin1());
            at += n;
        }
        ASSERT_EQ(viaSocket, expected) << "round " << round;
        ASSERT_EQ(viaSerial, expected) << "round " << round;
    }
}

}  // namespace
