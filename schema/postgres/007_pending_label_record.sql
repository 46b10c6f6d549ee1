-- The label record of a pending box, as its first print was handed it, so
-- that the label printed later is the original one (the same values, not a
-- second copy), also after the station was restarted.
ALTER TABLE zenir_pcp.etiqueta_pendente ADD COLUMN IF NOT EXISTS etiqueta text;
