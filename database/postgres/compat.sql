-- Oracle compatibility for the PostgreSQL backend.
--
-- The data-access layer runs statements written in Oracle's SQL dialect and
-- must return Oracle's results. It installs this file into every PostgreSQL
-- database it connects to (in one transaction, whenever zenir_compat.compat_version()
-- is missing or older than the layer expects) and gives each session
--     search_path = zenir_compat, pg_catalog, public
-- so that the operators below take precedence over pg_catalog's:
--   * date arithmetic in days: timestamp +/- number, number + timestamp, and
--     timestamp - timestamp giving the difference in days as a numeric;
--   * Oracle's division of integers: 1/3 is .3333..., not 0.
-- The adapter rewrites TO_CHAR, TO_DATE, TRUNC, ROUND, RPAD, LPAD, SUBSTR,
-- TRIM, LTRIM, RTRIM and SYSDATE into explicit zenir_compat.ora_* (and
-- zenir_compat.sysdate()) calls; everything else reaches PostgreSQL as it is.
-- The functions give the same results as the C++ implementation registered
-- in SQLite (database/oracle/OracleFunctions.h), including Oracle's rule that
-- an empty text is NULL.
--
-- Session settings read here:
--   zenir.nls_date_format          format of TO_CHAR(date)/TO_DATE(text),
--                                  default 'DD/MM/YYYY HH24:MI:SS'
--   zenir.nls_numeric_characters   decimal and group characters, default '.,'
--
-- Re-running the file changes nothing: functions are CREATE OR REPLACE'd with
-- the same bodies and the operators are created only when missing. When a
-- function's signature or an operator changes, raise compat_version() so that
-- existing databases are updated.
--
-- Function bodies avoid the operators defined here (integer '/', timestamp
-- '-'/'+' with numbers), since the session search_path makes them win over
-- pg_catalog's inside these bodies too: integer division is written div(),
-- timestamp differences OPERATOR(pg_catalog.-).

-- Concurrent installers (several stations starting at once) wait for each
-- other instead of failing on concurrently updated catalog rows.
DO $$ BEGIN PERFORM pg_advisory_xact_lock(7366231050418237); END $$;

CREATE SCHEMA IF NOT EXISTS zenir_compat;

CREATE OR REPLACE FUNCTION zenir_compat.compat_version() RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT 2 $$;

-- SYSDATE: the statement's start, in the session's time zone, to the second.
CREATE OR REPLACE FUNCTION zenir_compat.sysdate() RETURNS timestamp(0) without time zone
LANGUAGE sql STABLE PARALLEL SAFE AS
$$ SELECT date_trunc('second', statement_timestamp()::timestamp without time zone) $$;

CREATE OR REPLACE VIEW zenir_compat.dual AS SELECT 'X'::varchar(1) AS dummy;

-- Raises `message` as an error of SQLSTATE `state`; lets SQL-language
-- functions reject bad input. IMMUTABLE (it always fails the same way) so
-- that the functions calling it can be inlined by the planner.
CREATE OR REPLACE FUNCTION zenir_compat.ora_raise(message text, state text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    RAISE EXCEPTION USING MESSAGE = message, ERRCODE = state;
END $$;

------------------------------------------------------------------------------
-- Arithmetic operators
------------------------------------------------------------------------------

-- Raises Oracle's error for a division by zero. Declared IMMUTABLE (it always
-- fails the same way) so that ora_divide below stays inlinable; the planner
-- evaluates it early only for a literal zero divisor, which fails anyway.
CREATE OR REPLACE FUNCTION zenir_compat.ora_divisor_is_zero(numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
    RAISE EXCEPTION 'divisor is equal to zero' USING ERRCODE = 'division_by_zero';
END $$;

-- Oracle's division: the quotient to 40 significant digits, trailing zeros
-- dropped (1/3 = .33...3 with forty 3s, 6/2 = 3). A quotient a/b below 1 has
-- at most (digits of b div a) - 1 zeros after the point, hence its rounding
-- place. A plain SQL expression, so that the planner inlines it.
CREATE OR REPLACE FUNCTION zenir_compat.ora_divide(numeric, numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
        WHEN $2 = 0 THEN zenir_compat.ora_divisor_is_zero($1)
        WHEN $1 = 0 THEN 0::numeric
        ELSE trim_scale(round(round($1, 60) / $2,
                              CASE WHEN abs($1) < abs($2)
                                   THEN 39 + length(div(abs($2), abs($1))::text)
                                   ELSE 40 - length(abs(div($1, $2))::text) END))
    END
$$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_divide(integer, integer) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_divide($1::numeric, $2::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_divide(bigint, bigint) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_divide($1::numeric, $2::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_divide(integer, bigint) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_divide($1::numeric, $2::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_divide(bigint, integer) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_divide($1::numeric, $2::numeric) $$;

-- DATE + days: fractions of a day allowed, the result rounded to the second
-- as Oracle's DATE arithmetic does (so d + 1/3 is 08:00:00, not 07:59:59).
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_add(timestamp, numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT date_trunc('second', $1) + make_interval(secs => round($2 * 86400)::double precision) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_add(timestamp, integer) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($1, $2::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_add(timestamp, bigint) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($1, $2::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_add(numeric, timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($2, $1) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_add(integer, timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($2, $1::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_add(bigint, timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($2, $1::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_sub(timestamp, numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($1, -$2) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_sub(timestamp, integer) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($1, -($2::numeric)) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_sub(timestamp, bigint) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_add($1, -($2::numeric)) $$;

-- DATE - DATE: days, with the fraction of a day as Oracle divides it.
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_diff(timestamp, timestamp) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_divide(extract(epoch FROM $1 OPERATOR(pg_catalog.-) $2), 86400) $$;

DO $$
DECLARE
    op record;
BEGIN
    FOR op IN
        SELECT * FROM (VALUES
            ('+', 'timestamp', 'numeric', 'ora_date_add'),
            ('+', 'timestamp', 'integer', 'ora_date_add'),
            ('+', 'timestamp', 'bigint', 'ora_date_add'),
            ('+', 'numeric', 'timestamp', 'ora_date_add'),
            ('+', 'integer', 'timestamp', 'ora_date_add'),
            ('+', 'bigint', 'timestamp', 'ora_date_add'),
            ('-', 'timestamp', 'numeric', 'ora_date_sub'),
            ('-', 'timestamp', 'integer', 'ora_date_sub'),
            ('-', 'timestamp', 'bigint', 'ora_date_sub'),
            ('-', 'timestamp', 'timestamp', 'ora_date_diff'),
            ('/', 'integer', 'integer', 'ora_divide'),
            ('/', 'bigint', 'bigint', 'ora_divide'),
            ('/', 'integer', 'bigint', 'ora_divide'),
            ('/', 'bigint', 'integer', 'ora_divide')
        ) AS t(name, lefttype, righttype, func)
    LOOP
        IF NOT EXISTS (
            SELECT 1
            FROM pg_catalog.pg_operator o
            JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
            WHERE n.nspname = 'zenir_compat' AND o.oprname = op.name
              AND o.oprleft = op.lefttype::regtype AND o.oprright = op.righttype::regtype
        ) THEN
            EXECUTE format('CREATE OPERATOR zenir_compat.%s (LEFTARG = %s, RIGHTARG = %s, '
                           'FUNCTION = zenir_compat.%I)',
                           op.name, op.lefttype, op.righttype, op.func);
        END IF;
    END LOOP;
END $$;

------------------------------------------------------------------------------
-- ROUND and TRUNC of numbers: PostgreSQL's numeric round() is already decimal
-- and half away from zero; trailing zeros go as in Oracle (TRUNC(1.50,2) = 1.5).
------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION zenir_compat.ora_round(numeric, bigint) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT trim_scale(round($1, (CASE WHEN $2 > 1000 THEN 1000 WHEN $2 < -1000 THEN -1000
                                     ELSE $2 END)::integer)) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_round(numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT round($1) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_trunc(numeric, bigint) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT trim_scale(trunc($1, (CASE WHEN $2 > 1000 THEN 1000 WHEN $2 < -1000 THEN -1000
                                     ELSE $2 END)::integer)) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_trunc(numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc($1) $$;

------------------------------------------------------------------------------
-- TRUNC and ROUND of dates. Weeks of DAY/DY/D start on Sunday (AMERICA).
------------------------------------------------------------------------------

-- The start of the period `unit` (a TRUNC/ROUND format) holding `value`.
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_period_start(value timestamp, unit text,
                                                              fn text)
RETURNS timestamp LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    f text := upper(btrim(unit));
    d date := value::date;
    y integer := extract(year FROM value)::integer;
BEGIN
    IF f IN ('CC', 'SCC') THEN
        IF y > 0 THEN
            RETURN make_date(div(y - 1, 100)::integer * 100 + 1, 1, 1);
        END IF;
        RETURN make_date(-(div(-y - 1, 100)::integer * 100 + 100), 1, 1);
    ELSIF f IN ('SYYYY', 'YYYY', 'YEAR', 'SYEAR', 'YYY', 'YY', 'Y') THEN
        RETURN date_trunc('year', value);
    ELSIF f IN ('IYYY', 'IYY', 'IY', 'I') THEN
        RETURN date_trunc('week', make_date(extract(isoyear FROM value)::integer, 1, 4));
    ELSIF f = 'Q' THEN
        RETURN date_trunc('quarter', value);
    ELSIF f IN ('MONTH', 'MON', 'MM', 'RM') THEN
        RETURN date_trunc('month', value);
    ELSIF f = 'WW' THEN
        RETURN d - (extract(doy FROM d)::integer - 1) % 7;
    ELSIF f = 'IW' THEN
        RETURN date_trunc('week', value);
    ELSIF f = 'W' THEN
        RETURN d - (extract(day FROM d)::integer - 1) % 7;
    ELSIF f IN ('DDD', 'DD', 'J') THEN
        RETURN d;
    ELSIF f IN ('DAY', 'DY', 'D') THEN
        RETURN d - extract(dow FROM d)::integer;
    ELSIF f IN ('HH', 'HH12', 'HH24') THEN
        RETURN date_trunc('hour', value);
    ELSIF f = 'MI' THEN
        RETURN date_trunc('minute', value);
    END IF;
    RAISE EXCEPTION '%: invalid date format ''%''', fn, unit USING ERRCODE = '22023';
END $$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_trunc(timestamp, text) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_date_period_start(date_trunc('second', $1), $2, 'TRUNC') $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_trunc(timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT date_trunc('day', $1) $$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_round(value timestamp, unit text) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    f text := upper(btrim(unit));
    v timestamp := date_trunc('second', value);
    s timestamp := zenir_compat.ora_date_period_start(v, unit, 'ROUND');
    month_no integer := extract(month FROM v)::integer;
    day_no integer := extract(day FROM v)::integer;
    -- Seconds since the start of the period.
    elapsed numeric := extract(epoch FROM v OPERATOR(pg_catalog.-) s);
    next_start timestamp;
BEGIN
    IF f IN ('CC', 'SCC') THEN
        -- Up from the 51st year of the century.
        IF extract(year FROM v) - extract(year FROM s) >= 50 THEN
            RETURN s + interval '100 years';
        END IF;
        RETURN s;
    ELSIF f IN ('SYYYY', 'YYYY', 'YEAR', 'SYEAR', 'YYY', 'YY', 'Y') THEN
        RETURN CASE WHEN month_no >= 7 THEN s + interval '1 year' ELSE s END;
    ELSIF f IN ('IYYY', 'IYY', 'IY', 'I') THEN
        next_start := date_trunc('week', make_date(extract(isoyear FROM v)::integer + 1, 1, 4));
        RETURN CASE WHEN 2 * elapsed >= extract(epoch FROM next_start OPERATOR(pg_catalog.-) s)
                    THEN next_start ELSE s END;
    ELSIF f = 'Q' THEN
        -- Up from the 16th day of the quarter's second month.
        RETURN CASE WHEN (month_no - 1) % 3 = 2 OR ((month_no - 1) % 3 = 1 AND day_no >= 16)
                    THEN s + interval '3 months' ELSE s END;
    ELSIF f IN ('MONTH', 'MON', 'MM', 'RM') THEN
        RETURN CASE WHEN day_no >= 16 THEN s + interval '1 month' ELSE s END;
    ELSIF f IN ('WW', 'IW', 'W', 'DAY', 'DY', 'D') THEN
        -- Up from half a week after the start.
        RETURN CASE WHEN 2 * elapsed >= 7 * 86400 THEN s + interval '7 days' ELSE s END;
    ELSIF f IN ('DDD', 'DD', 'J') THEN
        RETURN CASE WHEN elapsed >= 12 * 3600 THEN s + interval '1 day' ELSE s END;
    ELSIF f IN ('HH', 'HH12', 'HH24') THEN
        RETURN date_trunc('hour', v + interval '30 minutes');
    ELSE  -- MI
        RETURN date_trunc('minute', v + interval '30 seconds');
    END IF;
END $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_round(timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT zenir_compat.ora_round($1, 'DD') $$;

------------------------------------------------------------------------------
-- TO_CHAR of numbers
------------------------------------------------------------------------------

-- Decimal exponent of a non-zero value: 2 for 123.4, -3 for 0.00123.
CREATE OR REPLACE FUNCTION zenir_compat.ora_decimal_exponent(numeric) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    t text := trim_scale(abs($1))::text;
    int_part text := split_part(t, '.', 1);
    frac_part text := split_part(t, '.', 2);
BEGIN
    IF int_part <> '0' THEN
        RETURN length(int_part) - 1;
    END IF;
    RETURN -(length(frac_part) - length(ltrim(frac_part, '0')) + 1);
END $$;

-- The TME form: all significant digits, one before the point ("1.5E+03").
CREATE OR REPLACE FUNCTION zenir_compat.ora_number_tme(value numeric, decimal_char text, letter text)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    e integer;
    digits text;
BEGIN
    IF value = 0 THEN
        RETURN '0' || letter || '+00';
    END IF;
    e := zenir_compat.ora_decimal_exponent(value);
    digits := rtrim(replace(trim_scale(abs(value))::text, '.', ''), '0');
    digits := ltrim(digits, '0');
    RETURN CASE WHEN value < 0 THEN '-' ELSE '' END
        || left(digits, 1)
        || CASE WHEN length(digits) > 1 THEN decimal_char || substr(digits, 2) ELSE '' END
        || letter || CASE WHEN e < 0 THEN '-' ELSE '+' END
        || CASE WHEN abs(e) < 10 THEN '0' ELSE '' END || abs(e)::text;
END $$;

-- The TM9 form: 12, -3.5, .5; TME past 64 characters.
CREATE OR REPLACE FUNCTION zenir_compat.ora_number_tm(value numeric, decimal_char text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    t text;
BEGIN
    IF value = 0 THEN
        RETURN '0';
    END IF;
    IF value = 'NaN'::numeric OR abs(value) = 'Infinity'::numeric THEN
        RAISE EXCEPTION 'TO_CHAR: a number cannot be NaN or infinite' USING ERRCODE = '22023';
    END IF;
    t := trim_scale(abs(value))::text;
    IF t LIKE '0.%' THEN
        t := substr(t, 2);
    END IF;
    t := CASE WHEN value < 0 THEN '-' ELSE '' END || replace(t, '.', decimal_char);
    IF length(t) > 64 THEN
        RETURN zenir_compat.ora_number_tme(value, decimal_char, 'E');
    END IF;
    RETURN t;
END $$;

-- Decimal and group characters ("dg") of an NLS_NUMERIC_CHARACTERS parameter.
CREATE OR REPLACE FUNCTION zenir_compat.ora_nls_numeric_characters(nls text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    m text[] := regexp_match(nls,
        '^\s*NLS_NUMERIC_CHARACTERS\s*=\s*(?:''(.)(.)''|(.)(.))\s*$', 'i');
    dg text;
BEGIN
    IF m IS NULL THEN
        RAISE EXCEPTION 'TO_CHAR: invalid NLS parameter ''%'': expected NLS_NUMERIC_CHARACTERS=''dg''',
            nls USING ERRCODE = '22023';
    END IF;
    dg := coalesce(m[1] || m[2], m[3] || m[4]);
    IF dg ~ '[0-9+<>-]' THEN
        RAISE EXCEPTION 'TO_CHAR: invalid NLS parameter ''%'': digits and + - < > cannot be numeric characters',
            nls USING ERRCODE = '22023';
    END IF;
    IF left(dg, 1) = right(dg, 1) THEN
        RAISE EXCEPTION 'TO_CHAR: invalid NLS parameter ''%'': decimal and group characters must differ',
            nls USING ERRCODE = '22023';
    END IF;
    RETURN dg;
END $$;

-- The session's decimal and group characters.
CREATE OR REPLACE FUNCTION zenir_compat.ora_session_numeric_characters() RETURNS text
LANGUAGE plpgsql STABLE PARALLEL SAFE AS $$
DECLARE
    dg text := coalesce(nullif(current_setting('zenir.nls_numeric_characters', true), ''), '.,');
BEGIN
    IF length(dg) <> 2 THEN
        RAISE EXCEPTION 'invalid zenir.nls_numeric_characters ''%'': two characters expected', dg
            USING ERRCODE = '22023';
    END IF;
    RETURN dg;
END $$;

-- TO_CHAR(number, format) with decimal character `decimal_char` and group `group_char` for D
-- and G. Same rules as db::oracle::toCharNumber (see OracleFunctions.h).
CREATE OR REPLACE FUNCTION zenir_compat.ora_number_format(value numeric, fmt text, decimal_char text,
                                                          group_char text)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    up text := upper(fmt);
    n integer := length(fmt);
    i integer := 1;
    fm boolean := false;
    sign_mode text := 'default';  -- or 'S<', 'S>', 'MI', 'PR'
    dollar boolean := false;
    sci boolean := false;
    has_dec boolean := false;
    dec_char text := '';
    int_slots text[] := '{}';   -- '9', '0', or 'G' followed by the group character
    frac_slots text[] := '{}';  -- '9' or '0'
    any_digit boolean := false;
    c text;
    rest text;
    zeros integer;
    int_count integer;
    frac_count integer;
    width integer;
    r numeric;
    neg boolean;
    ip text;
    fp text;
    first_value integer;
    first_printed integer;
    k integer;
    slot text;
    core text := '';
    pad integer := 0;
    started boolean := false;
    e integer;
    mant text;
    prefix text := '';
    suffix text := '';
    hex text := '';
BEGIN
    IF fmt = '' THEN
        RETURN NULL;  -- '' is NULL in Oracle, and TO_CHAR(n, NULL) is NULL
    END IF;
    IF value = 'NaN'::numeric OR abs(value) = 'Infinity'::numeric THEN
        RAISE EXCEPTION 'TO_CHAR: a number cannot be NaN or infinite' USING ERRCODE = '22023';
    END IF;
    IF up LIKE 'FM%' THEN
        fm := true;
        i := 3;
    END IF;
    rest := substr(fmt, i);
    IF upper(rest) IN ('TM', 'TM9') THEN
        RETURN zenir_compat.ora_number_tm(value, decimal_char);
    ELSIF upper(rest) = 'TME' THEN
        RETURN zenir_compat.ora_number_tme(value, decimal_char, CASE WHEN right(rest, 1) = 'e'
                                                            THEN 'e' ELSE 'E' END);
    ELSIF rest ~ '^0*(X+|x+)$' THEN
        -- Hexadecimal of the value rounded to an integer; only 0s may lead.
        zeros := length(rest) - length(ltrim(rest, '0'));
        width := length(rest);
        r := round(value);
        IF r < 0 THEN
            RAISE EXCEPTION 'TO_CHAR: hexadecimal format ''%'' needs a value of 0 or more, not %',
                fmt, zenir_compat.ora_number_tm(r, '.') USING ERRCODE = '22023';
        END IF;
        LOOP
            hex := substr('0123456789ABCDEF', (r % 16)::integer + 1, 1) || hex;
            r := div(r, 16);
            EXIT WHEN r = 0;
        END LOOP;
        IF right(rest, 1) = 'x' THEN
            hex := lower(hex);
        END IF;
        IF length(hex) > width THEN
            RETURN repeat('#', width + CASE WHEN fm THEN 0 ELSE 1 END);
        END IF;
        RETURN CASE WHEN fm THEN '' ELSE ' ' END
            || CASE WHEN zeros > 0 THEN lpad(hex, width, '0')
                    WHEN fm THEN hex
                    ELSE lpad(hex, width, ' ') END;
    END IF;

    IF substr(up, i, 1) = 'S' THEN
        sign_mode := 'S<';
        i := i + 1;
    END IF;
    WHILE i <= n LOOP
        c := substr(up, i, 1);
        IF sci AND c NOT IN ('S', 'M', 'P') THEN
            RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': EEEE must end the digits',
                fmt USING ERRCODE = '22023';
        END IF;
        IF c IN ('9', '0') THEN
            IF has_dec THEN
                frac_slots := frac_slots || c;
            ELSE
                int_slots := int_slots || c;
            END IF;
            any_digit := true;
            i := i + 1;
        ELSIF c IN (',', 'G') THEN
            IF has_dec THEN
                RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': group separator after the decimal',
                    fmt USING ERRCODE = '22023';
            ELSIF NOT any_digit THEN
                RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': group separator before any digit',
                    fmt USING ERRCODE = '22023';
            END IF;
            int_slots := int_slots || ('G' || CASE WHEN c = ',' THEN ',' ELSE group_char END);
            i := i + 1;
        ELSIF c IN ('.', 'D') THEN
            IF has_dec THEN
                RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': more than one decimal character',
                    fmt USING ERRCODE = '22023';
            END IF;
            has_dec := true;
            dec_char := CASE WHEN c = '.' THEN '.' ELSE decimal_char END;
            i := i + 1;
        ELSIF c = '$' THEN
            IF dollar THEN
                RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': more than one $',
                    fmt USING ERRCODE = '22023';
            END IF;
            dollar := true;
            i := i + 1;
        ELSIF substr(up, i, 4) = 'EEEE' THEN
            sci := true;
            i := i + 4;
        ELSIF c = 'S' OR substr(up, i, 2) IN ('MI', 'PR') THEN
            IF sign_mode <> 'default' THEN
                RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': more than one sign element',
                    fmt USING ERRCODE = '22023';
            END IF;
            IF (c = 'S' AND i <> n) OR (c <> 'S' AND i + 1 <> n) THEN
                RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': S, MI and PR must come last (or S first)',
                    fmt USING ERRCODE = '22023';
            END IF;
            sign_mode := CASE WHEN c = 'S' THEN 'S>' ELSE substr(up, i, 2) END;
            i := n + 1;
        ELSIF strpos('BVLCUR', c) > 0 THEN
            RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': element not supported by this implementation',
                fmt USING ERRCODE = '22023';
        ELSE
            RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': unknown element',
                fmt USING ERRCODE = '22023';
        END IF;
    END LOOP;
    IF NOT any_digit THEN
        RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': no digit position',
            fmt USING ERRCODE = '22023';
    END IF;
    IF sci AND array_to_string(int_slots, '') ~ 'G' THEN
        RAISE EXCEPTION 'TO_CHAR: invalid number format model ''%'': group separators cannot be used with EEEE',
            fmt USING ERRCODE = '22023';
    END IF;

    int_count := 0;
    FOREACH slot IN ARRAY int_slots LOOP
        IF slot IN ('9', '0') THEN
            int_count := int_count + 1;
        END IF;
    END LOOP;
    frac_count := coalesce(array_length(frac_slots, 1), 0);
    -- One character per position, plus the sign position(s).
    width := coalesce(array_length(int_slots, 1), 0) + frac_count
        + CASE WHEN has_dec THEN 1 ELSE 0 END + CASE WHEN dollar THEN 1 ELSE 0 END
        + CASE sign_mode WHEN 'default' THEN CASE WHEN fm THEN 0 ELSE 1 END
                         WHEN 'PR' THEN 2 ELSE 1 END;

    IF sci THEN
        -- One digit before the point; a blank, then the sign position, lead.
        IF value = 0 THEN
            mant := repeat('0', 1 + frac_count);
            e := 0;
        ELSE
            e := zenir_compat.ora_decimal_exponent(value);
            r := round(abs(value), frac_count - e);
            IF r >= power(10::numeric, e + 1) THEN
                e := e + 1;
            END IF;
            -- The 1 + frac_count digits of the mantissa, as an integer.
            mant := trunc(CASE WHEN frac_count >= e THEN r * power(10::numeric, frac_count - e)
                               ELSE r / power(10::numeric, e - frac_count) END)::text;
        END IF;
        neg := value < 0;
        core := left(mant, 1) || CASE WHEN has_dec THEN dec_char || substr(mant, 2) ELSE '' END
            || 'E' || CASE WHEN e < 0 THEN '-' ELSE '+' END
            || CASE WHEN abs(e) < 10 THEN '0' ELSE '' END || abs(e)::text;
        pad := 1;
    ELSE
        r := round(abs(value), frac_count);
        neg := value < 0 AND r <> 0;  -- zero has no sign
        ip := trunc(r)::text;
        IF ip = '0' THEN
            ip := '';
        END IF;
        IF length(ip) > int_count THEN
            RETURN repeat('#', width);
        END IF;
        fp := CASE WHEN frac_count > 0 THEN split_part(r::text, '.', 2) ELSE '' END;
        first_value := int_count - length(ip);
        first_printed := first_value;
        -- A '0' position prints zeros from there to the right.
        k := 0;
        FOREACH slot IN ARRAY int_slots LOOP
            CONTINUE WHEN slot NOT IN ('9', '0');
            IF slot = '0' THEN
                first_printed := least(first_printed, k);
                EXIT;
            END IF;
            k := k + 1;
        END LOOP;
        -- A zero integer part shows as 0 only when there are no fraction digits.
        IF ip = '' AND frac_count = 0 THEN
            first_printed := least(first_printed, int_count - 1);
        END IF;
        k := 0;
        FOREACH slot IN ARRAY int_slots LOOP
            IF slot NOT IN ('9', '0') THEN
                IF started THEN
                    core := core || substr(slot, 2);
                ELSE
                    pad := pad + 1;
                END IF;
            ELSE
                IF k >= first_printed THEN
                    started := true;
                    core := core || CASE WHEN k >= first_value
                                         THEN substr(ip, k - first_value + 1, 1) ELSE '0' END;
                ELSE
                    pad := pad + 1;
                END IF;
                k := k + 1;
            END IF;
        END LOOP;
        core := core || dec_char;
        IF fm THEN
            -- FM drops trailing zeros that sit in '9' positions.
            k := frac_count;
            WHILE k > 0 AND frac_slots[k] = '9' AND substr(fp, k, 1) = '0' LOOP
                k := k - 1;
            END LOOP;
            fp := left(fp, k);
        END IF;
        core := core || fp;
        IF fm AND r = 0 AND int_count > 0 AND core !~ '[0-9]' THEN
            core := '0' || core;  -- FM9.99 gives "0." for zero
        END IF;
    END IF;

    IF sign_mode = 'default' THEN
        prefix := CASE WHEN neg THEN '-' WHEN fm THEN '' ELSE ' ' END;
    ELSIF sign_mode = 'S<' THEN
        prefix := CASE WHEN neg THEN '-' ELSE '+' END;
    ELSIF sign_mode = 'S>' THEN
        suffix := CASE WHEN neg THEN '-' ELSE '+' END;
    ELSIF sign_mode = 'MI' THEN
        suffix := CASE WHEN neg THEN '-' WHEN fm THEN '' ELSE ' ' END;
    ELSE
        prefix := CASE WHEN neg THEN '<' WHEN fm THEN '' ELSE ' ' END;
        suffix := CASE WHEN neg THEN '>' WHEN fm THEN '' ELSE ' ' END;
    END IF;
    RETURN CASE WHEN fm THEN '' ELSE repeat(' ', pad) END || prefix
        || CASE WHEN dollar THEN '$' ELSE '' END || core || suffix;
END $$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_to_char(numeric) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_number_tm($1, left(zenir_compat.ora_session_numeric_characters(), 1)) $$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_to_char(numeric, text) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
    SELECT zenir_compat.ora_number_format($1, $2, left(dg, 1), right(dg, 1))
    FROM (SELECT zenir_compat.ora_session_numeric_characters() AS dg) AS session
$$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_to_char(numeric, text, text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT zenir_compat.ora_number_format($1, $2, left(dg, 1), right(dg, 1))
    FROM (SELECT zenir_compat.ora_nls_numeric_characters(nullif($3, '')) AS dg) AS nls
$$;

-- TO_CHAR(text) is the text itself ('' being NULL).
CREATE OR REPLACE FUNCTION zenir_compat.ora_to_char(text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif($1, '') $$;

------------------------------------------------------------------------------
-- Date format models: TO_CHAR(date, format) and TO_DATE(text, format)
------------------------------------------------------------------------------

-- Splits a date format model into tokens: 'E' followed by an element as
-- written (its upper case is the element), or 'L' followed by literal text.
-- Unknown elements raise an error naming `fn`.
CREATE OR REPLACE FUNCTION zenir_compat.ora_date_tokens(fmt text, fn text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    piece text;
    consumed integer := 0;
    tokens text[] := '{}';
BEGIN
    -- An alternation of plain strings matches the longest one, so MONTH wins
    -- over MON and DDD over DD; anything else is taken one character at a time.
    FOR piece IN
        SELECT m[1] FROM regexp_matches(fmt,
            '"[^"]*"|SSSSS|SYYYY|Y,YYY|MONTH|YYYY|IYYY|RRRR|HH24|HH12|A\.M\.|P\.M\.|A\.D\.'
            '|B\.C\.|YYY|IYY|SCC|MON|DDD|DAY|YY|IY|RR|CC|MM|WW|IW|DD|DY|HH|MI|SS|AM|PM|AD|BC'
            '|FM|FX|Y|I|Q|W|D|J|.', 'gi') AS m
    LOOP
        IF piece = '"' THEN
            RAISE EXCEPTION '%: invalid date format model ''%'': unterminated quote', fn, fmt
                USING ERRCODE = '22007';
        ELSIF left(piece, 1) = '"' THEN
            tokens := tokens || ('L' || substr(piece, 2, length(piece) - 2));
        ELSIF strpos(' -/,.;:', piece) > 0 THEN
            tokens := tokens || ('L' || piece);
        ELSIF length(piece) = 1 AND upper(piece) NOT IN ('Y', 'I', 'Q', 'W', 'D', 'J') THEN
            RAISE EXCEPTION '%: invalid date format model ''%'': unknown element at ''%''',
                fn, fmt, substr(fmt, consumed + 1) USING ERRCODE = '22007';
        ELSE
            tokens := tokens || ('E' || piece);
        END IF;
        consumed := consumed + length(piece);
    END LOOP;
    RETURN tokens;
END $$;

-- `name` (upper case) in the case of the element as written: MON -> JAN,
-- Mon -> Jan, mon -> jan. The first two letters decide.
CREATE OR REPLACE FUNCTION zenir_compat.ora_name_case(name text, written text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    letters text := regexp_replace(written, '[^A-Za-z]', '', 'g');
BEGIN
    IF left(letters, 1) ~ '[a-z]' THEN
        RETURN lower(name);
    ELSIF substr(letters, 2, 1) ~ '[a-z]' THEN
        RETURN left(name, 1) || lower(substr(name, 2));
    END IF;
    RETURN name;
END $$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_to_char(value timestamp, fmt text) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    months constant text[] := ARRAY['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE',
        'JULY', 'AUGUST', 'SEPTEMBER', 'OCTOBER', 'NOVEMBER', 'DECEMBER'];
    days constant text[] := ARRAY['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY',
        'FRIDAY', 'SATURDAY'];
    v timestamp := date_trunc('second', value);
    y integer := extract(year FROM v)::integer;
    ay integer := abs(extract(year FROM v)::integer);
    iso integer := extract(isoyear FROM v)::integer;
    h integer := extract(hour FROM v)::integer;
    fm boolean := false;
    tok text;
    el text;
    w text;
    num bigint;
    width integer;
    sign text;
    result text := '';
BEGIN
    -- Numeric day, month, year and time elements between punctuation, without
    -- FM, come out of pg_catalog.to_char exactly as from Oracle (SSSS excluded:
    -- PostgreSQL reads it as seconds past midnight).
    IF fmt ~ '^(DD|MM|YYYY|YY|HH24|HH12|HH|MI|SS|[ /:.,;-])+$' AND strpos(fmt, 'SSSS') = 0 THEN
        RETURN to_char(v, fmt);
    END IF;
    FOREACH tok IN ARRAY zenir_compat.ora_date_tokens(fmt, 'TO_CHAR') LOOP
        IF left(tok, 1) = 'L' THEN
            result := result || substr(tok, 2);
            CONTINUE;
        END IF;
        w := substr(tok, 2);
        el := upper(w);
        IF el = 'FM' THEN
            fm := NOT fm;
            CONTINUE;
        ELSIF el = 'FX' THEN
            CONTINUE;
        END IF;
        num := NULL;
        sign := '';
        CASE el
            WHEN 'SYYYY' THEN num := ay; width := 4;
                sign := CASE WHEN y < 0 THEN '-' WHEN fm THEN '' ELSE ' ' END;
            WHEN 'YYYY', 'RRRR' THEN num := ay; width := 4;
            WHEN 'Y,YYY' THEN
                result := result || div(ay, 1000)::text || ',' || lpad((ay % 1000)::text, 3, '0');
            WHEN 'YYY' THEN num := ay % 1000; width := 3;
            WHEN 'YY', 'RR' THEN num := ay % 100; width := 2;
            WHEN 'Y' THEN num := ay % 10; width := 1;
            WHEN 'IYYY' THEN num := iso; width := 4;
            WHEN 'IYY' THEN num := iso % 1000; width := 3;
            WHEN 'IY' THEN num := iso % 100; width := 2;
            WHEN 'I' THEN num := iso % 10; width := 1;
            WHEN 'CC' THEN num := div(ay + 99, 100); width := 2;
            WHEN 'SCC' THEN num := div(ay + 99, 100); width := 2;
                sign := CASE WHEN y < 0 THEN '-' WHEN fm THEN '' ELSE ' ' END;
            WHEN 'Q' THEN num := extract(quarter FROM v); width := 1;
            WHEN 'MM' THEN num := extract(month FROM v); width := 2;
            WHEN 'MONTH' THEN
                w := zenir_compat.ora_name_case(months[extract(month FROM v)::integer], w);
                result := result || CASE WHEN fm THEN w ELSE rpad(w, 9) END;
            WHEN 'MON' THEN
                result := result
                    || zenir_compat.ora_name_case(left(months[extract(month FROM v)::integer], 3), w);
            WHEN 'WW' THEN num := div(extract(doy FROM v)::integer - 1, 7) + 1; width := 2;
            WHEN 'IW' THEN num := extract(week FROM v); width := 2;
            WHEN 'W' THEN num := div(extract(day FROM v)::integer - 1, 7) + 1; width := 1;
            WHEN 'DDD' THEN num := extract(doy FROM v); width := 3;
            WHEN 'DD' THEN num := extract(day FROM v); width := 2;
            WHEN 'D' THEN num := extract(dow FROM v) + 1; width := 1;
            WHEN 'DAY' THEN
                w := zenir_compat.ora_name_case(days[extract(dow FROM v)::integer + 1], w);
                result := result || CASE WHEN fm THEN w ELSE rpad(w, 9) END;
            WHEN 'DY' THEN
                result := result
                    || zenir_compat.ora_name_case(left(days[extract(dow FROM v)::integer + 1], 3), w);
            WHEN 'J' THEN num := to_char(v, 'J')::bigint; width := 7;
            WHEN 'HH', 'HH12' THEN num := CASE WHEN h % 12 = 0 THEN 12 ELSE h % 12 END; width := 2;
            WHEN 'HH24' THEN num := h; width := 2;
            WHEN 'MI' THEN num := extract(minute FROM v); width := 2;
            WHEN 'SS' THEN num := extract(second FROM v); width := 2;
            WHEN 'SSSSS' THEN num := extract(epoch FROM v::time); width := 5;
            WHEN 'AM', 'PM' THEN
                result := result || zenir_compat.ora_name_case(CASE WHEN h < 12 THEN 'AM' ELSE 'PM' END, w);
            WHEN 'A.M.', 'P.M.' THEN
                result := result || zenir_compat.ora_name_case(CASE WHEN h < 12 THEN 'A.M.' ELSE 'P.M.' END, w);
            WHEN 'AD', 'BC' THEN
                result := result || zenir_compat.ora_name_case(CASE WHEN y > 0 THEN 'AD' ELSE 'BC' END, w);
            ELSE  -- 'A.D.', 'B.C.'
                result := result || zenir_compat.ora_name_case(CASE WHEN y > 0 THEN 'A.D.' ELSE 'B.C.' END, w);
        END CASE;
        IF num IS NOT NULL THEN
            result := result || sign
                || CASE WHEN fm OR length(num::text) >= width THEN num::text
                        ELSE lpad(num::text, width, '0') END;
        END IF;
    END LOOP;
    RETURN nullif(result, '');
END $$;

-- TO_CHAR(date) in the session's date format.
CREATE OR REPLACE FUNCTION zenir_compat.ora_to_char(timestamp) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
    SELECT zenir_compat.ora_to_char($1, coalesce(nullif(current_setting('zenir.nls_date_format', true), ''),
                                                 'DD/MM/YYYY HH24:MI:SS'))
$$;

-- TO_DATE(text, format). Same rules as db::oracle::toDate: outside FX a
-- punctuation character matches any run of non-alphanumeric characters,
-- numbers may be short, month names are read for MM/MON/MONTH alike and the
-- text may end early; missing parts are the current year and month, day 1,
-- 00:00:00.
CREATE OR REPLACE FUNCTION zenir_compat.ora_to_date(txt text, fmt text) RETURNS timestamp
LANGUAGE plpgsql STABLE STRICT PARALLEL SAFE AS $$
DECLARE
    months constant text[] := ARRAY['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE',
        'JULY', 'AUGUST', 'SEPTEMBER', 'OCTOBER', 'NOVEMBER', 'DECEMBER'];
    days constant text[] := ARRAY['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY',
        'FRIDAY', 'SATURDAY'];
    today date := current_date;
    cur integer := extract(year FROM current_date)::integer;
    n integer := length(txt);
    pos integer := 1;
    fm boolean := false;
    fx boolean := false;
    seen text[] := '{}';
    tok text;
    el text;
    lit text;
    field text;
    maxd integer;
    m text[];
    v bigint;
    cnt integer;
    idx integer;
    use_full boolean;
    full_ok boolean;
    abbr_ok boolean;
    y bigint;
    mo bigint;
    d bigint;
    doy bigint;
    jul bigint;
    wd bigint;
    h12 bigint;
    h24 bigint;
    mi bigint;
    ss bigint;
    sod bigint;
    pm boolean;
    bc boolean;
    dt date;
    secs bigint;
    last_day integer;
    reason text;
BEGIN
    IF txt = '' THEN
        RETURN NULL;
    END IF;
    <<tokens>>
    FOREACH tok IN ARRAY zenir_compat.ora_date_tokens(fmt, 'TO_DATE') LOOP
        el := upper(substr(tok, 2));
        IF left(tok, 1) = 'E' AND el = 'FM' THEN
            fm := NOT fm;
            CONTINUE;
        ELSIF left(tok, 1) = 'E' AND el = 'FX' THEN
            fx := NOT fx;
            CONTINUE;
        END IF;
        IF NOT fx THEN
            WHILE pos <= n AND substr(txt, pos, 1) ~ '\s' LOOP
                pos := pos + 1;
            END LOOP;
        END IF;
        EXIT tokens WHEN pos > n;  -- the text may end early

        IF left(tok, 1) = 'L' THEN
            lit := substr(tok, 2);
            IF length(lit) = 1 AND strpos(' -/,.;:', lit) > 0 AND NOT fx THEN
                WHILE pos <= n AND substr(txt, pos, 1) !~ '[[:alnum:]]' LOOP
                    pos := pos + 1;
                END LOOP;
            ELSIF (fx AND substr(txt, pos, length(lit)) = lit)
                  OR (NOT fx AND upper(substr(txt, pos, length(lit))) = upper(lit)) THEN
                pos := pos + length(lit);
            ELSE
                reason := format('literal ''%s'' not found', lit);
                EXIT tokens;
            END IF;
            CONTINUE;
        END IF;

        field := CASE
            WHEN el IN ('SYYYY', 'YYYY', 'Y,YYY', 'RRRR', 'RR', 'YYY', 'YY', 'Y') THEN 'year'
            WHEN el IN ('MM', 'MON', 'MONTH') THEN 'month'
            WHEN el = 'DD' THEN 'day'
            WHEN el = 'DDD' THEN 'dayofyear'
            WHEN el IN ('D', 'DAY', 'DY') THEN 'weekday'
            WHEN el = 'J' THEN 'julian'
            WHEN el IN ('HH', 'HH12', 'HH24') THEN 'hour'
            WHEN el = 'MI' THEN 'minute'
            WHEN el = 'SS' THEN 'second'
            WHEN el = 'SSSSS' THEN 'secondsofday'
            WHEN el IN ('AM', 'PM', 'A.M.', 'P.M.') THEN 'meridian'
            WHEN el IN ('AD', 'BC', 'A.D.', 'B.C.') THEN 'era'
        END;
        IF field IS NULL THEN
            reason := 'this format code cannot appear in a date input format';
            EXIT tokens;
        ELSIF field = ANY (seen) THEN
            reason := 'a format code appears twice';
            EXIT tokens;
        END IF;
        seen := seen || field;

        -- Numeric elements: up to maxd digits (exactly maxd under FX without FM).
        maxd := CASE el
            WHEN 'SYYYY' THEN 4 WHEN 'YYYY' THEN 4 WHEN 'RRRR' THEN 4
            WHEN 'RR' THEN CASE WHEN fx THEN 2 ELSE 4 END
            WHEN 'YYY' THEN CASE WHEN fx THEN 3 ELSE 4 END
            WHEN 'YY' THEN CASE WHEN fx THEN 2 ELSE 4 END
            WHEN 'Y' THEN CASE WHEN fx THEN 1 ELSE 4 END
            WHEN 'MM' THEN CASE WHEN NOT fx AND substr(txt, pos, 1) !~ '[0-9]' THEN NULL ELSE 2 END
            WHEN 'DD' THEN 2 WHEN 'DDD' THEN 3 WHEN 'D' THEN 1 WHEN 'J' THEN 7
            WHEN 'HH' THEN 2 WHEN 'HH12' THEN 2 WHEN 'HH24' THEN 2 WHEN 'MI' THEN 2
            WHEN 'SS' THEN 2 WHEN 'SSSSS' THEN 5
        END;
        IF el = 'Y,YYY' THEN
            m := regexp_match(substr(txt, pos), '^([0-9]),?([0-9]{1,3})');
            IF m IS NULL THEN
                reason := format('a number was expected at ''%s''', substr(txt, pos));
                EXIT tokens;
            END IF;
            y := (m[1] || m[2])::bigint;
            pos := pos + length(array_to_string(regexp_match(substr(txt, pos), '^[0-9],?[0-9]{1,3}'), ''));
            CONTINUE;
        ELSIF maxd IS NOT NULL THEN
            m := regexp_match(substr(txt, pos),
                              CASE WHEN el = 'SYYYY' THEN '^([+-]?)' ELSE '^()' END
                              || '([0-9]{1,' || maxd || '})');
            IF m IS NULL THEN
                reason := format('a number was expected at ''%s''', substr(txt, pos));
                EXIT tokens;
            END IF;
            cnt := length(m[2]);
            IF fx AND NOT fm AND cnt <> maxd THEN
                reason := 'the number does not have the length of its format element';
                EXIT tokens;
            END IF;
            v := m[2]::bigint * CASE WHEN m[1] = '-' THEN -1 ELSE 1 END;
            pos := pos + length(m[1]) + cnt;
        END IF;

        CASE
            WHEN el IN ('SYYYY', 'YYYY') THEN
                y := v;
            WHEN el IN ('RRRR', 'RR') THEN
                IF cnt > 2 THEN
                    y := v;
                ELSIF v < 50 THEN
                    -- The century that keeps the year nearest the current one.
                    y := div(cur, 100) * 100 + v + CASE WHEN cur % 100 < 50 THEN 0 ELSE 100 END;
                ELSE
                    y := div(cur, 100) * 100 + v - CASE WHEN cur % 100 < 50 THEN 100 ELSE 0 END;
                END IF;
            WHEN el IN ('YYY', 'YY', 'Y') THEN
                -- The missing leading digits come from the current year.
                maxd := CASE el WHEN 'YYY' THEN 1000 WHEN 'YY' THEN 100 ELSE 10 END;
                y := CASE WHEN cnt > length(el) THEN v ELSE div(cur, maxd) * maxd + v END;
            WHEN el IN ('MM', 'MON', 'MONTH') THEN
                IF maxd IS NOT NULL AND el = 'MM' THEN
                    mo := v;
                ELSE
                    full_ok := NOT fx OR el <> 'MON';
                    abbr_ok := NOT fx OR el <> 'MONTH';
                    mo := NULL;
                    FOREACH use_full IN ARRAY ARRAY[true, false] LOOP
                        CONTINUE WHEN (use_full AND NOT full_ok) OR (NOT use_full AND NOT abbr_ok);
                        FOR idx IN 1 .. 12 LOOP
                            lit := CASE WHEN use_full THEN months[idx] ELSE left(months[idx], 3) END;
                            IF upper(substr(txt, pos, length(lit))) = lit THEN
                                mo := idx;
                                pos := pos + length(lit);
                                EXIT;
                            END IF;
                        END LOOP;
                        EXIT WHEN mo IS NOT NULL;
                    END LOOP;
                    IF mo IS NULL THEN
                        reason := 'not a valid month';
                        EXIT tokens;
                    END IF;
                END IF;
            WHEN el = 'DD' THEN
                d := v;
            WHEN el = 'DDD' THEN
                doy := v;
            WHEN el = 'D' THEN
                IF v < 1 OR v > 7 THEN
                    reason := 'not a valid day of the week';
                    EXIT tokens;
                END IF;
                wd := v;
            WHEN el IN ('DAY', 'DY') THEN
                full_ok := NOT fx OR el = 'DAY';
                abbr_ok := NOT fx OR el = 'DY';
                wd := NULL;
                FOREACH use_full IN ARRAY ARRAY[true, false] LOOP
                    CONTINUE WHEN (use_full AND NOT full_ok) OR (NOT use_full AND NOT abbr_ok);
                    FOR idx IN 1 .. 7 LOOP
                        lit := CASE WHEN use_full THEN days[idx] ELSE left(days[idx], 3) END;
                        IF upper(substr(txt, pos, length(lit))) = lit THEN
                            wd := idx;
                            pos := pos + length(lit);
                            EXIT;
                        END IF;
                    END LOOP;
                    EXIT WHEN wd IS NOT NULL;
                END LOOP;
                IF wd IS NULL THEN
                    reason := 'not a valid day of the week';
                    EXIT tokens;
                END IF;
            WHEN el = 'J' THEN
                jul := v;
            WHEN el IN ('HH', 'HH12') THEN
                h12 := v;
            WHEN el = 'HH24' THEN
                h24 := v;
            WHEN el = 'MI' THEN
                mi := v;
            WHEN el = 'SS' THEN
                ss := v;
            WHEN el = 'SSSSS' THEN
                sod := v;
            WHEN el IN ('AM', 'PM', 'A.M.', 'P.M.') THEN
                -- Either spelling is accepted whatever the element was.
                lit := upper(substr(txt, pos, 4));
                IF lit IN ('A.M.', 'P.M.') THEN
                    pm := lit = 'P.M.';
                    pos := pos + 4;
                ELSIF left(lit, 2) IN ('AM', 'PM') THEN
                    pm := left(lit, 2) = 'PM';
                    pos := pos + 2;
                ELSE
                    reason := CASE WHEN left(lit, 2) IN ('A.', 'P.') THEN 'A.M. or P.M. required'
                                   ELSE 'AM or PM required' END;
                    EXIT tokens;
                END IF;
            ELSE  -- AD, BC, A.D., B.C.
                lit := upper(substr(txt, pos, 4));
                IF lit IN ('A.D.', 'B.C.') THEN
                    bc := lit = 'B.C.';
                    pos := pos + 4;
                ELSIF left(lit, 2) IN ('AD', 'BC') THEN
                    bc := left(lit, 2) = 'BC';
                    pos := pos + 2;
                ELSE
                    reason := CASE WHEN left(lit, 2) IN ('A.', 'B.') THEN 'A.D. or B.C. required'
                                   ELSE 'AD or BC required' END;
                    EXIT tokens;
                END IF;
        END CASE;
    END LOOP;

    IF reason IS NULL THEN
        WHILE pos <= n AND substr(txt, pos, 1) ~ '\s' LOOP
            pos := pos + 1;
        END LOOP;
        IF pos <= n THEN
            reason := format('the format ends before ''%s''', substr(txt, pos));
        END IF;
    END IF;

    -- The date.
    IF reason IS NULL AND jul IS NOT NULL THEN
        IF y IS NOT NULL OR mo IS NOT NULL OR d IS NOT NULL OR doy IS NOT NULL THEN
            reason := 'J cannot be combined with other date elements';
        ELSIF jul < 1 OR jul > 5373484 THEN
            reason := 'a Julian date must be between 1 and 5373484';
        ELSE
            dt := to_date(jul::text, 'J');
        END IF;
    ELSIF reason IS NULL THEN
        y := coalesce(y, cur);
        IF bc THEN
            y := -y;
        END IF;
        IF y = 0 OR y < -4713 OR y > 9999 THEN
            reason := 'the year must be between -4713 and +9999, and not 0';
        ELSIF doy IS NOT NULL THEN
            last_day := make_date(y::integer, 12, 31) - make_date(y::integer, 1, 1) + 1;
            IF mo IS NOT NULL OR d IS NOT NULL THEN
                reason := 'DDD cannot be combined with a month or day';
            ELSIF doy < 1 OR doy > last_day THEN
                reason := format('the day of year must be between 1 and %s', last_day);
            ELSE
                dt := make_date(y::integer, 1, 1) + (doy - 1)::integer;
            END IF;
        ELSE
            mo := coalesce(mo, extract(month FROM today));
            d := coalesce(d, 1);
            IF mo < 1 OR mo > 12 THEN
                reason := 'not a valid month';
            ELSIF d < 1 OR d > 31 THEN
                reason := 'the day of month must be between 1 and the last day';
            ELSE
                last_day := extract(day FROM make_date(y::integer, mo::integer, 1)
                                             + interval '1 month - 1 day');
                IF d > last_day THEN
                    reason := 'the date is not valid for the month';
                ELSE
                    dt := make_date(y::integer, mo::integer, d::integer);
                END IF;
            END IF;
        END IF;
    END IF;
    IF reason IS NULL AND wd IS NOT NULL AND wd <> extract(dow FROM dt) + 1 THEN
        reason := 'the day of the week does not match the date';
    END IF;

    -- The time.
    IF reason IS NULL THEN
        IF sod IS NOT NULL THEN
            IF h12 IS NOT NULL OR h24 IS NOT NULL OR mi IS NOT NULL OR ss IS NOT NULL THEN
                reason := 'SSSSS cannot be combined with hours, minutes or seconds';
            ELSIF sod > 86399 THEN
                reason := 'seconds in day must be 0 to 86399';
            END IF;
            secs := sod;
        ELSIF h24 IS NOT NULL AND pm IS NOT NULL THEN
            reason := 'HH24 cannot be used with a meridian indicator';
        ELSIF h24 > 23 THEN
            reason := 'the hour must be between 0 and 23';
        ELSIF h12 < 1 OR h12 > 12 THEN
            reason := 'the hour must be between 1 and 12';
        ELSIF mi > 59 THEN
            reason := 'minutes must be between 0 and 59';
        ELSIF ss > 59 THEN
            reason := 'seconds must be between 0 and 59';
        ELSE
            secs := coalesce(h24, h12 % 12 + CASE WHEN pm THEN 12 ELSE 0 END, 0) * 3600
                + coalesce(mi, 0) * 60 + coalesce(ss, 0);
        END IF;
    END IF;

    IF reason IS NOT NULL THEN
        RAISE EXCEPTION 'TO_DATE: cannot read ''%'' with format ''%'': %', txt, fmt, reason
            USING ERRCODE = '22007';
    END IF;
    RETURN dt + make_interval(secs => secs);
END $$;

-- TO_DATE(text) in the session's date format.
CREATE OR REPLACE FUNCTION zenir_compat.ora_to_date(text) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
    SELECT zenir_compat.ora_to_date($1, coalesce(nullif(current_setting('zenir.nls_date_format', true), ''),
                                                 'DD/MM/YYYY HH24:MI:SS'))
$$;

------------------------------------------------------------------------------
-- Character functions. Lengths count characters; a result of '' is NULL.
------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION zenir_compat.ora_rpad(text, bigint, text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
        WHEN $2 < 1 OR $1 = '' OR $3 = '' THEN NULL
        WHEN $2 > 32767 THEN zenir_compat.ora_raise(format('RPAD: length %s is over 32767', $2), '22023')
        ELSE rpad($1, $2::integer, $3)
    END
$$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_rpad(text, bigint) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT zenir_compat.ora_rpad($1, $2, ' ') $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_lpad(text, bigint, text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
        WHEN $2 < 1 OR $1 = '' OR $3 = '' THEN NULL
        WHEN $2 > 32767 THEN zenir_compat.ora_raise(format('LPAD: length %s is over 32767', $2), '22023')
        ELSE lpad($1, $2::integer, $3)
    END
$$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_lpad(text, bigint) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT zenir_compat.ora_lpad($1, $2, ' ') $$;

-- Numbers are padded in their TO_CHAR(number) text, as Oracle converts them.
CREATE OR REPLACE FUNCTION zenir_compat.ora_rpad(numeric, bigint, text) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_rpad(zenir_compat.ora_to_char($1), $2, $3) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_rpad(numeric, bigint) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_rpad(zenir_compat.ora_to_char($1), $2, ' ') $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_lpad(numeric, bigint, text) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_lpad(zenir_compat.ora_to_char($1), $2, $3) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_lpad(numeric, bigint) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_lpad(zenir_compat.ora_to_char($1), $2, ' ') $$;

-- SUBSTR: position 0 counts as 1, a negative position counts from the end.
CREATE OR REPLACE FUNCTION zenir_compat.ora_substr(text, bigint, bigint) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
        WHEN $3 < 1 OR $2 + char_length($1) < 0 OR $2 > char_length($1) THEN NULL
        ELSE nullif(substr($1,
                           (CASE WHEN $2 = 0 THEN 1
                                 WHEN $2 < 0 THEN char_length($1) + $2 + 1
                                 ELSE $2 END)::integer,
                           least($3, 2147483647)::integer), '')
    END
$$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_substr(text, bigint) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_substr($1, $2, 2147483647) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_substr(numeric, bigint, bigint) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_substr(zenir_compat.ora_to_char($1), $2, $3) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_substr(numeric, bigint) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_substr(zenir_compat.ora_to_char($1), $2, 2147483647) $$;

-- TRIM, LTRIM and RTRIM remove blanks (U+0020) only.
CREATE OR REPLACE FUNCTION zenir_compat.ora_trim(text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(btrim($1, ' '), '') $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_ltrim(text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(ltrim($1, ' '), '') $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_rtrim(text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT nullif(rtrim($1, ' '), '') $$;

------------------------------------------------------------------------------
-- A text (or a NULL parameter sent without a type) where a number or a date
-- is expected. PostgreSQL resolves an untyped argument to the text overload
-- when there is one; Oracle converts the text: to a number when it reads as
-- one, otherwise (TRUNC/ROUND with a date format, TO_CHAR with a date format)
-- to a date in the session's date format. NULL gives NULL.
------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION zenir_compat.ora_is_number(text) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT $1 ~ '^\s*[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?\s*$' $$;

CREATE OR REPLACE FUNCTION zenir_compat.ora_trunc(text) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_trunc(btrim($1)::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_trunc(text, bigint) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_trunc(btrim($1)::numeric, $2) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_trunc(text, text) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_trunc(zenir_compat.ora_to_date($1), $2) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_round(text) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_round(btrim($1)::numeric) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_round(text, bigint) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_round(btrim($1)::numeric, $2) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_round(text, text) RETURNS timestamp
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_round(zenir_compat.ora_to_date($1), $2) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_to_char(text, text) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE WHEN zenir_compat.ora_is_number($1)
                THEN zenir_compat.ora_to_char(btrim($1)::numeric, $2)
                ELSE zenir_compat.ora_to_char(zenir_compat.ora_to_date($1), $2) END
$$;

-- RPAD/LPAD with a number to pad with (RPAD(5, 4, 0) is '5000').
CREATE OR REPLACE FUNCTION zenir_compat.ora_rpad(text, bigint, numeric) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_rpad($1, $2, zenir_compat.ora_to_char($3)) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_rpad(numeric, bigint, numeric) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_rpad(zenir_compat.ora_to_char($1), $2, zenir_compat.ora_to_char($3)) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_lpad(text, bigint, numeric) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_lpad($1, $2, zenir_compat.ora_to_char($3)) $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_lpad(numeric, bigint, numeric) RETURNS text
LANGUAGE sql STABLE STRICT PARALLEL SAFE AS
$$ SELECT zenir_compat.ora_lpad(zenir_compat.ora_to_char($1), $2, zenir_compat.ora_to_char($3)) $$;

------------------------------------------------------------------------------
-- A text compared with a number: Oracle converts the text to a number (and
-- fails when it is not one), so '00042' = 42. PostgreSQL has no such
-- comparison; these operators give Oracle's.
------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION zenir_compat.ora_text_to_number(text) RETURNS numeric
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT btrim($1)::numeric $$;

DO $$
DECLARE
    op record;
BEGIN
    FOR op IN
        SELECT * FROM (VALUES ('=', 'eq'), ('<>', 'ne'), ('<', 'lt'), ('<=', 'le'),
                              ('>', 'gt'), ('>=', 'ge')) AS t(name, suffix)
    LOOP
        EXECUTE format('CREATE OR REPLACE FUNCTION zenir_compat.ora_text_number_%s(text, numeric) '
                       'RETURNS boolean LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS '
                       '$f$ SELECT zenir_compat.ora_text_to_number($1) OPERATOR(pg_catalog.%s) $2 $f$',
                       op.suffix, op.name);
        EXECUTE format('CREATE OR REPLACE FUNCTION zenir_compat.ora_number_text_%s(numeric, text) '
                       'RETURNS boolean LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS '
                       '$f$ SELECT $1 OPERATOR(pg_catalog.%s) zenir_compat.ora_text_to_number($2) $f$',
                       op.suffix, op.name);
        IF NOT EXISTS (
            SELECT 1 FROM pg_catalog.pg_operator o
            JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
            WHERE n.nspname = 'zenir_compat' AND o.oprname = op.name
              AND o.oprleft = 'text'::regtype AND o.oprright = 'numeric'::regtype
        ) THEN
            EXECUTE format('CREATE OPERATOR zenir_compat.%s (LEFTARG = text, RIGHTARG = numeric, '
                           'FUNCTION = zenir_compat.ora_text_number_%s)', op.name, op.suffix);
            EXECUTE format('CREATE OPERATOR zenir_compat.%s (LEFTARG = numeric, RIGHTARG = text, '
                           'FUNCTION = zenir_compat.ora_number_text_%s)', op.name, op.suffix);
        END IF;
    END LOOP;
END $$;

------------------------------------------------------------------------------
-- An operand of ||: NULL is the empty text, numbers and dates are written as
-- TO_CHAR writes them (1.50 is '1.5', a date in the session's date format).
-- The adapter writes a || b as NULLIF(ora_concat_operand(a) || ..., '').
------------------------------------------------------------------------------

CREATE OR REPLACE FUNCTION zenir_compat.ora_concat_operand(text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT coalesce($1, '') $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_concat_operand(numeric) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT coalesce(zenir_compat.ora_to_char($1), '') $$;
CREATE OR REPLACE FUNCTION zenir_compat.ora_concat_operand(timestamp) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT coalesce(zenir_compat.ora_to_char($1), '') $$;
