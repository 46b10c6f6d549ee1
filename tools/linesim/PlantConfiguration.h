// A plant configuration for line-sim's configuration explorer: a few of the
// settings the box's path reads, changed from the demo plant's values, as a
// small text that names each change on a line of its own:
//
//   LINHA = 3
//   DESTINO_ABATE.UTILIZA_CONTROLE_PECA = 1
//   ITEM_TABELA_PCP.DATA_ABATE = HOJE-3
//   LINHA_PRODUCAO.TIMEOUT_PESAGEM = NULL
//
// LINHA is the line played. Every other key is a column of the plant (table
// and column) from a fixed list, changed on the rows the played line's boxes
// read: every slaughter destination; the line; the line's orders; the order
// items of the played product on the line's orders; the product; the
// station's parameter row. LAYOUT.* keys describe the explorer's own check
// layout (active or not, where it is named, which resolutions it has). Values
// are bound as parameters; a key outside the list is refused, so a replayed
// file changes nothing else. "HOJE-n" is the production day minus n days.
//
// Plain values; the draw is deterministic for a seed and an index.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace db {
class Session;
}

namespace linesim {

struct Setting {
    QString key;    // "LINHA", "TABLE.COLUMN" or "LAYOUT.NAME"
    QString value;  // "NULL" for a null value
};

class PlantConfiguration {
public:
    // Configuration `index` of the draw of `seed` on one of `lines`.
    static PlantConfiguration draw(std::uint32_t seed, int index, const std::vector<int>& lines);
    // Reads the text form above ('#' starts a comment); throws
    // std::invalid_argument naming the line for an unknown key or a bad value.
    static PlantConfiguration parse(const QString& text);

    QString text() const;  // one "KEY = VALUE" line per setting
    int line() const;
    // The value of a key, or `otherwise` when the configuration leaves it alone.
    QString value(const QString& key, const QString& otherwise = {}) const;
    bool sets(const QString& key) const;
    const std::vector<Setting>& settings() const { return settings_; }

private:
    std::vector<Setting> settings_;
};

// Where a configuration is applied.
struct ConfigurationScope {
    int line = 0;
    double product = 0;  // SEQUENCIAL_PRODUTO of the played product
    QString station;     // ESTACAO of the station's parameter row
    double checkLayout = 0;
};

// Applies the column settings on `session` (LINHA and LAYOUT.* are the caller's).
void applyConfiguration(const std::shared_ptr<db::Session>& session,
                        const PlantConfiguration& configuration, const ConfigurationScope& scope);

}  // namespace linesim
