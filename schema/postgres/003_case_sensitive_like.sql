-- PostgreSQL's LIKE already tells upper from lower case: the unique index on
-- accepted event rows stays as it is. (The SQLite side of this migration
-- rebuilds its index.)
SELECT 1;
