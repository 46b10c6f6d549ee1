-- Repeatable check of compat.sql against Oracle's results: the same cases as
-- tests/database/oracle_functions_test.cpp (the C++ functions registered in
-- SQLite), plus the operators, SYSDATE, DUAL and re-installation.
--
--   psql -X -d <any database> -f database/postgres/check_compat.sql
--
-- Installs compat.sql twice inside a transaction that is rolled back, so the
-- database is left as it was. Exits with an error listing every case whose
-- result differs from the expected text.

\set ON_ERROR_STOP 1
\set QUIET 1
BEGIN;
\ir compat.sql
CREATE TEMP TABLE compat_catalog ON COMMIT DROP AS
    SELECT p.oid, p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
    WHERE n.nspname = 'zenir_compat';
\ir compat.sql
SET LOCAL search_path = zenir_compat, pg_catalog, public;
SET LOCAL zenir.nls_numeric_characters = '.,';
SET LOCAL zenir.nls_date_format = 'DD/MM/YYYY HH24:MI:SS';

-- The result of `expression` as text ('<NULL>' for NULL), or 'ERROR: ' and
-- the message.
CREATE FUNCTION pg_temp.evaluate(expression text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    result text;
BEGIN
    EXECUTE 'SELECT (' || expression || ')::text' INTO result;
    RETURN coalesce(result, '<NULL>');
EXCEPTION WHEN OTHERS THEN
    RETURN 'ERROR: ' || SQLERRM;
END $$;

-- Each case: an expression and the text it must give. An expected text
-- starting with 'ERROR: ' must appear within the error message.
CREATE TEMP TABLE compat_case (expression text, expected text) ON COMMIT DROP;

-- TO_CHAR(number, format). Width: one character per position plus a leading
-- sign position unless FM, S, MI or PR; a zero integer part prints no digit
-- when the format has fraction digits and no 0 before the point.
INSERT INTO compat_case VALUES
    ('ora_to_char(0.0::numeric, ''9.99'')', '  .00'),
    ('ora_to_char(0::numeric, ''99.99'')', '   .00'),
    ('ora_to_char(0::numeric, ''9999'')', '    0'),
    ('ora_to_char(0::numeric, ''90.99'')', '  0.00'),
    ('ora_to_char(0.4::numeric, ''999'')', '   0'),
    ('ora_to_char(0.5::numeric, ''9.99'')', '  .50'),
    ('ora_to_char(-0.5::numeric, ''9.99'')', ' -.50'),
    ('ora_to_char(-0.2::numeric, ''99.90'')', '  -.20'),
    ('ora_to_char(-0.001::numeric, ''9.99'')', '  .00'),
    ('ora_to_char(1.005::numeric, ''9.99'')', ' 1.01'),
    ('ora_to_char(2.5::numeric, ''9'')', ' 3'),
    ('ora_to_char(-2.5::numeric, ''9'')', '-3'),
    ('ora_to_char(123.456::numeric, ''999.999'')', ' 123.456'),
    ('ora_to_char(-123.456::numeric, ''999.999'')', '-123.456'),
    ('ora_to_char(-1234::numeric, ''9999'')', '-1234'),
    ('ora_to_char(1234::numeric, ''99'')', '###'),
    ('ora_to_char(1234::numeric, ''FM99'')', '##'),
    ('ora_to_char(9.99::numeric, ''9.9'')', '####'),
    ('ora_to_char(12345.567::numeric, ''9,999'')', '######'),
    ('ora_to_char(124::numeric, ''$99'')', '####'),
    ('ora_to_char(0.5::numeric, ''FM9.99'')', '.5'),
    ('ora_to_char(0.0::numeric, ''FM9.99'')', '0.'),
    ('ora_to_char(1::numeric, ''FM9.99'')', '1.'),
    ('ora_to_char(12923::numeric, ''FM99999.99'')', '12923.'),
    ('ora_to_char(1.5::numeric, ''FM9.90'')', '1.50'),
    ('ora_to_char(0.3::numeric, ''FM00.99'')', '00.3'),
    ('ora_to_char(555::numeric, ''FM999.009'')', '555.00'),
    ('ora_to_char(-1.5::numeric, ''FM9.99'')', '-1.5'),
    ('ora_to_char(12::numeric, ''9,999'')', '    12'),
    ('ora_to_char(1485::numeric, ''9,999'')', ' 1,485'),
    ('ora_to_char(1234567::numeric, ''9,999,999'')', ' 1,234,567'),
    ('ora_to_char(12::numeric, ''0,000'')', ' 0,012'),
    ('ora_to_char(12::numeric, ''9990999.9'')', '    0012.0'),
    ('ora_to_char(3148.5::numeric, ''9G999D999'')', ' 3,148.500'),
    ('ora_to_char(1234.5::numeric, ''FM999G990D00'', ''NLS_NUMERIC_CHARACTERS='''',.'''''')', '1.234,50'),
    ('ora_to_char(1234.5::numeric, ''999G990D00'', ''NLS_NUMERIC_CHARACTERS='''',.'''''')', '   1.234,50'),
    ('ora_to_char(1234.5::numeric, ''9,999.00'', ''NLS_NUMERIC_CHARACTERS='''',.'''''')', ' 1,234.50'),
    ('ora_to_char(12::numeric, ''S99'')', '+12'),
    ('ora_to_char(-7::numeric, ''S99'')', ' -7'),
    ('ora_to_char(12::numeric, ''99S'')', '12+'),
    ('ora_to_char(-7::numeric, ''99S'')', ' 7-'),
    ('ora_to_char(-12::numeric, ''999MI'')', ' 12-'),
    ('ora_to_char(12::numeric, ''999mi'')', ' 12 '),
    ('ora_to_char(485::numeric, ''FM999MI'')', '485'),
    ('ora_to_char(-12::numeric, ''999PR'')', ' <12>'),
    ('ora_to_char(12::numeric, ''999PR'')', '  12 '),
    ('ora_to_char(7::numeric, ''FM9999PR'')', '7'),
    ('ora_to_char(-7::numeric, ''FM9999PR'')', '<7>'),
    ('ora_to_char(12::numeric, ''$99'')', ' $12'),
    ('ora_to_char(-7::numeric, ''$99'')', ' -$7'),
    ('ora_to_char(124::numeric, ''FM$99'')', '###'),
    ('ora_to_char(123.456::numeric, ''9.9EEEE'')', '  1.2E+02'),
    ('ora_to_char(-125::numeric, ''9.9EEEE'')', ' -1.3E+02'),
    ('ora_to_char(999::numeric, ''9.9EEEE'')', '  1.0E+03'),
    ('ora_to_char(0.00123::numeric, ''9.9EEEE'')', '  1.2E-03'),
    ('ora_to_char(0.0::numeric, ''9.9EEEE'')', '  0.0E+00'),
    ('ora_to_char(1e123::numeric, ''9.9EEEE'')', '  1.0E+123'),
    ('ora_to_char(123.456::numeric, ''FM9.9EEEE'')', '1.2E+02'),
    ('ora_to_char(123::numeric, ''XX'')', ' 7B'),
    ('ora_to_char(123::numeric, ''xx'')', ' 7b'),
    ('ora_to_char(255::numeric, ''XXXX'')', '   FF'),
    ('ora_to_char(123::numeric, ''0XXX'')', ' 007B'),
    ('ora_to_char(123::numeric, ''FM0XXX'')', '007B'),
    ('ora_to_char(123.5::numeric, ''XX'')', ' 7C'),
    ('ora_to_char(9234::numeric, ''xx'')', '###'),
    ('ora_to_char(123.456::numeric, ''TM'')', '123.456'),
    ('ora_to_char(0.5::numeric, ''tm9'')', '.5'),
    ('ora_to_char(1500::numeric, ''TME'')', '1.5E+03'),
    ('ora_to_char(9223372036854775807::numeric, ''9999999999999999999'')', ' 9223372036854775807'),
    ('ora_to_char(1::numeric, ''99X9'')', 'ERROR: TO_CHAR: invalid number format model ''99X9'''),
    ('ora_to_char(1::numeric, ''9.9.9'')', 'ERROR: more than one decimal character'),
    ('ora_to_char(1::numeric, ''9.9,9'')', 'ERROR: group separator after the decimal'),
    ('ora_to_char(1::numeric, '',999'')', 'ERROR: group separator before any digit'),
    ('ora_to_char(1::numeric, ''MI999'')', 'ERROR: invalid number format model ''MI999'''),
    ('ora_to_char(1::numeric, ''S99S'')', 'ERROR: more than one sign element'),
    ('ora_to_char(1::numeric, ''B999'')', 'ERROR: not supported'),
    ('ora_to_char(1::numeric, ''9,9EEEE'')', 'ERROR: invalid number format model ''9,9EEEE'''),
    ('ora_to_char(1::numeric, ''FM'')', 'ERROR: no digit position'),
    ('ora_to_char(1::numeric, '''')', '<NULL>'),
    ('ora_to_char(-1::numeric, ''XX'')', 'ERROR: TO_CHAR: hexadecimal format ''XX'' needs a value of 0 or more, not -1'),
    ('ora_to_char(1.5, ''9D9'', ''NLS_CURRENCY=''''$'''''')', 'ERROR: TO_CHAR: invalid NLS parameter'),
    ('ora_to_char(1.5, ''9D9'', ''NLS_NUMERIC_CHARACTERS=''''..'''''')', 'ERROR: must differ'),
    ('ora_to_char(1.5, ''9D9'', ''NLS_NUMERIC_CHARACTERS=''''1.'''''')', 'ERROR: cannot be numeric characters'),
    ('ora_to_char(1234.5, ''FM9G990D0'', '' nls_numeric_characters = ''''. '''' '')', '1 234.5');

-- TO_CHAR(number): the minimal text, using the session's decimal character.
INSERT INTO compat_case VALUES
    ('ora_to_char(12::numeric)', '12'),
    ('ora_to_char(-3.5)', '-3.5'),
    ('ora_to_char(0.5)', '.5'),
    ('ora_to_char(-0.25)', '-.25'),
    ('ora_to_char(0.0)', '0'),
    ('ora_to_char(1e20)', '100000000000000000000'),
    ('ora_to_char(1.5e-10)', '.00000000015'),
    ('ora_to_char(1e100)', '1E+100'),
    ('ora_to_char(-9223372036854775808::numeric)', '-9223372036854775808'),
    ('ora_to_char(''abc''::text)', 'abc'),
    ('ora_to_char(''''::text)', '<NULL>');

-- ROUND and TRUNC of numbers: decimal, half away from zero.
INSERT INTO compat_case VALUES
    ('ora_round(1.005, 2)', '1.01'),
    ('ora_round(2.675, 2)', '2.68'),
    ('ora_round(1.45, 1)', '1.5'),
    ('ora_round(2.5)', '3'),
    ('ora_round(-2.5)', '-3'),
    ('ora_round(0.5)', '1'),
    ('ora_round(-0.4)', '0'),
    ('ora_round(9.995, 2)', '10'),
    ('ora_round(1234.5678, -2)', '1200'),
    ('ora_round(1250::numeric, -2)', '1300'),
    ('ora_round(-1250::numeric, -2)', '-1300'),
    ('ora_round(42::numeric, 3)', '42'),
    ('ora_round(1.23456789, 1000000)', '1.23456789'),
    ('ora_round(123.0, -1000000)', '0'),
    ('ora_trunc(-1.99)', '-1'),
    ('ora_trunc(1.999, 2)', '1.99'),
    ('ora_trunc(1.50, 2)', '1.5'),
    ('ora_trunc(123.456, -1)', '120'),
    ('ora_trunc(-129::numeric, -1)', '-120'),
    ('ora_trunc(0.29, 1)', '0.2');

-- TO_CHAR(date, format), on Tuesday 5 March 2024 14:07:09.
INSERT INTO compat_case
SELECT format('ora_to_char(timestamp ''2024-03-05 14:07:09'', %L)', f), e FROM (VALUES
    ('DD/MM/YYYY HH24:MI:SS', '05/03/2024 14:07:09'),
    ('HH24:MI', '14:07'),
    ('Mon', 'Mar'),
    ('MON', 'MAR'),
    ('mon', 'mar'),
    ('Month', 'March    '),
    ('MONTH', 'MARCH    '),
    ('FMMonth', 'March'),
    ('FMDD', '5'),
    ('FMDD/MM', '5/3'),
    ('FMDD/FMMM', '5/03'),
    ('DD-MON-YY', '05-MAR-24'),
    ('Day', 'Tuesday  '),
    ('DY', 'TUE'),
    ('dy', 'tue'),
    ('D', '3'),
    ('HH:MI AM', '02:07 PM'),
    ('hh12 a.m.', '02 p.m.'),
    ('DDD Q WW W IW', '065 1 10 1 10'),
    ('J', '2460375'),
    ('SSSSS', '50829'),
    ('YYYY"-Q"Q', '2024-Q1'),
    ('YYY YY Y RRRR RR', '024 24 4 2024 24'),
    ('CC AD', '21 AD'),
    ('Y,YYY', '2,024'),
    ('FXDD.MM.YYYY;', '05.03.2024;'),
    ('DD/MM/YYYY T', 'ERROR: TO_CHAR: invalid date format model ''DD/MM/YYYY T'''),
    ('YYYY"open', 'ERROR: unterminated quote'),
    ('DD_MM', 'ERROR: unknown element at ''_MM''')
) AS t(f, e);
INSERT INTO compat_case VALUES
    ('ora_to_char(timestamp ''2024-03-05 00:30:00'', ''HH12:MI AM'')', '12:30 AM'),
    ('ora_to_char(timestamp ''0824-03-05 00:00:00'', ''YYYY FMYYYY'')', '0824 824'),
    ('ora_to_char(timestamp ''2024-03-05 14:07:09'')', '05/03/2024 14:07:09');

-- TO_DATE(text, format).
INSERT INTO compat_case
SELECT format('ora_to_date(%L, %L)', t, f), e FROM (VALUES
    ('05/03/2024 14:07:09', 'DD/MM/YYYY HH24:MI:SS', '2024-03-05 14:07:09'),
    ('05/03/2024', 'DD/MM/YYYY HH24:MI:SS', '2024-03-05 00:00:00'),
    ('  05/03/2024  ', 'DD/MM/YYYY', '2024-03-05 00:00:00'),
    ('5-3-2024', 'DD/MM/YYYY', '2024-03-05 00:00:00'),
    ('20240305', 'YYYYMMDD', '2024-03-05 00:00:00'),
    ('05-MAR-2024', 'DD-MON-YYYY', '2024-03-05 00:00:00'),
    ('05 march 2024', 'DD MON YYYY', '2024-03-05 00:00:00'),
    ('05/Mar/2024', 'DD/MM/YYYY', '2024-03-05 00:00:00'),
    ('Tue 05/03/2024', 'DY DD/MM/YYYY', '2024-03-05 00:00:00'),
    ('05/03/2024 12:30 AM', 'DD/MM/YYYY HH12:MI AM', '2024-03-05 00:30:00'),
    ('05/03/2024 02:07 p.m.', 'DD/MM/YYYY HH:MI AM', '2024-03-05 14:07:00'),
    ('01/01/24', 'DD/MM/YYYY', '0024-01-01 00:00:00'),
    ('01/01/1999', 'DD/MM/RR', '1999-01-01 00:00:00'),
    ('2024-065', 'YYYY-DDD', '2024-03-05 00:00:00'),
    ('2460375', 'J', '2024-03-05 00:00:00'),
    ('05/03/2024 50829', 'DD/MM/YYYY SSSSS', '2024-03-05 14:07:09'),
    ('05/03/2024', 'FXDD/MM/YYYY', '2024-03-05 00:00:00'),
    ('05/03/2024 at 10', 'DD/MM/YYYY "at" HH24', '2024-03-05 10:00:00'),
    ('', 'DD/MM/YYYY', '<NULL>'),
    ('31/02/2024', 'DD/MM/YYYY', 'ERROR: TO_DATE: cannot read ''31/02/2024'' with format ''DD/MM/YYYY'': the date is not valid for the month'),
    ('05/13/2024', 'DD/MM/YYYY', 'ERROR: not a valid month'),
    ('32/01/2024', 'DD/MM/YYYY', 'ERROR: day of month'),
    ('25:00', 'HH24:MI', 'ERROR: between 0 and 23'),
    ('13:00', 'HH:MI', 'ERROR: between 1 and 12'),
    ('10:60', 'HH24:MI', 'ERROR: minutes'),
    ('05/03/2024 extra', 'DD/MM/YYYY', 'ERROR: format ends'),
    ('ab/03/2024', 'DD/MM/YYYY', 'ERROR: number was expected'),
    ('050305', 'DDMMDD', 'ERROR: appears twice'),
    ('01/01/0000', 'DD/MM/YYYY', 'ERROR: year'),
    ('Mon 05/03/2024', 'DY DD/MM/YYYY', 'ERROR: day of the week'),
    ('5/3/2024', 'FXDD/MM/YYYY', 'ERROR: length'),
    ('05-03-2024', 'FXDD/MM/YYYY', 'ERROR: literal'),
    ('2024 1', 'YYYY Q', 'ERROR: cannot appear'),
    ('14:00 PM', 'HH24:MI AM', 'ERROR: meridian')
) AS t(t, f, e);
-- Defaults and two-digit years depend on today.
INSERT INTO compat_case VALUES
    ('ora_to_date(''14:07'', ''HH24:MI'')',
     (date_trunc('month', current_date)::date + time '14:07')::text),
    ('ora_to_date(''01/01/24'', ''DD/MM/RR'')',
     make_date(div(extract(year FROM current_date)::integer, 100)::integer * 100
               + CASE WHEN extract(year FROM current_date)::integer % 100 < 50 THEN 24 ELSE 124 END,
               1, 1)::timestamp::text),
    ('ora_to_date(''01/01/99'', ''DD/MM/YY'')',
     make_date(div(extract(year FROM current_date)::integer, 100)::integer * 100 + 99, 1, 1)::timestamp::text),
    ('ora_to_date(''05/03/2024 14:07:09'')', '2024-03-05 14:07:09');

-- TRUNC and ROUND of dates.
INSERT INTO compat_case
SELECT format('%s(timestamp %L, %L)', fn, v, f), e FROM (VALUES
    ('ora_trunc', '2024-05-17 15:45:40', 'DD', '2024-05-17 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'MM', '2024-05-01 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'mon', '2024-05-01 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'Q', '2024-04-01 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'YYYY', '2024-01-01 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'HH24', '2024-05-17 15:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'MI', '2024-05-17 15:45:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'DAY', '2024-05-12 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'IW', '2024-05-13 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'WW', '2024-05-13 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'W', '2024-05-15 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'CC', '2001-01-01 00:00:00'),
    ('ora_trunc', '2021-01-02 00:00:00', 'IYYY', '2019-12-30 00:00:00'),
    ('ora_round', '2024-05-17 12:00:00', 'DD', '2024-05-18 00:00:00'),
    ('ora_round', '2024-05-17 11:59:59', 'DD', '2024-05-17 00:00:00'),
    ('ora_round', '2024-05-16 00:00:00', 'MM', '2024-06-01 00:00:00'),
    ('ora_round', '2024-05-15 23:59:59', 'MM', '2024-05-01 00:00:00'),
    ('ora_round', '2024-12-16 00:00:00', 'MONTH', '2025-01-01 00:00:00'),
    ('ora_round', '2024-07-01 00:00:00', 'YYYY', '2025-01-01 00:00:00'),
    ('ora_round', '2024-06-30 23:59:59', 'YEAR', '2024-01-01 00:00:00'),
    ('ora_round', '2024-05-16 00:00:00', 'Q', '2024-07-01 00:00:00'),
    ('ora_round', '2024-05-15 00:00:00', 'Q', '2024-04-01 00:00:00'),
    ('ora_round', '2024-06-01 00:00:00', 'Q', '2024-07-01 00:00:00'),
    ('ora_round', '2024-05-17 15:30:00', 'HH', '2024-05-17 16:00:00'),
    ('ora_round', '2024-05-17 15:29:59', 'HH', '2024-05-17 15:00:00'),
    ('ora_round', '2024-05-17 23:30:00', 'HH24', '2024-05-18 00:00:00'),
    ('ora_round', '2024-05-17 15:45:30', 'MI', '2024-05-17 15:46:00'),
    ('ora_round', '2024-05-17 15:45:29', 'MI', '2024-05-17 15:45:00'),
    ('ora_round', '2024-05-15 12:00:00', 'DAY', '2024-05-19 00:00:00'),
    ('ora_round', '2024-05-15 11:59:59', 'D', '2024-05-12 00:00:00'),
    ('ora_round', '2051-01-01 00:00:00', 'CC', '2101-01-01 00:00:00'),
    ('ora_round', '2050-12-31 00:00:00', 'CC', '2001-01-01 00:00:00'),
    ('ora_trunc', '2024-05-17 15:45:40', 'XX', 'ERROR: TRUNC: invalid date format ''XX'''),
    ('ora_round', '2024-05-17 15:45:40', 'SS', 'ERROR: ROUND: invalid date format ''SS''')
) AS t(fn, v, f, e);
INSERT INTO compat_case VALUES
    ('ora_trunc(timestamp ''2024-05-17 15:45:40'')', '2024-05-17 00:00:00'),
    ('ora_round(timestamp ''2024-05-17 12:00:00'')', '2024-05-18 00:00:00');

-- Character functions: an empty result is NULL.
INSERT INTO compat_case VALUES
    ('ora_substr(''abc'', 0, 2)', 'ab'),
    ('ora_substr(''abc'', 1, 2)', 'ab'),
    ('ora_substr(''abc'', 2)', 'bc'),
    ('ora_substr(''abc'', -2)', 'bc'),
    ('ora_substr(''abc'', -2, 1)', 'b'),
    ('ora_substr(''abc'', 2, 100)', 'bc'),
    ('ora_substr(''abc'', -4)', '<NULL>'),
    ('ora_substr(''abc'', 4)', '<NULL>'),
    ('ora_substr(''abc'', 1, 0)', '<NULL>'),
    ('ora_substr(''abc'', 1, -1)', '<NULL>'),
    ('ora_substr('''', 1)', '<NULL>'),
    (E'ora_substr(''a\U0001F600b'', 2, 1)', E'\U0001F600'),
    ('ora_substr(0.5, 1, 1)', '.'),
    ('ora_rpad(''abc'', 2)', 'ab'),
    ('ora_rpad(''abc'', 5)', 'abc  '),
    ('ora_rpad(''abc'', 7, ''xy'')', 'abcxyxy'),
    ('ora_rpad(''abc'', 0)', '<NULL>'),
    ('ora_rpad('''', 3)', '<NULL>'),
    ('ora_rpad(''abc'', 5, '''')', '<NULL>'),
    (E'ora_rpad(''a\U0001F600b'', 4, ''.'')', E'a\U0001F600b.'),
    ('ora_lpad(''abc'', 5, ''*'')', '**abc'),
    ('ora_lpad(''abc'', 2)', 'ab'),
    ('ora_lpad(''7'', 3, ''0'')', '007'),
    ('ora_lpad(7::numeric, 3, ''0'')', '007'),
    ('ora_rpad(''a'', 1000000)', 'ERROR: RPAD: length 1000000 is over 32767'),
    ('ora_trim(''  '')', '<NULL>'),
    ('ora_trim('''')', '<NULL>'),
    ('ora_trim('' a b '')', 'a b'),
    (E'ora_trim(E''\\ta\\t'')', E'\ta\t'),
    ('ora_ltrim(''  a '')', 'a '),
    ('ora_ltrim(''   '')', '<NULL>'),
    ('ora_rtrim('' a  '')', ' a'),
    ('ora_rtrim('' '')', '<NULL>');

-- Operators, SYSDATE, DUAL, version().
INSERT INTO compat_case VALUES
    ('1 / 3', '0.3333333333333333333333333333333333333333'),
    ('2 / 3', '0.6666666666666666666666666666666666666667'),
    ('6 / 2', '3'),
    ('7::bigint / 2::bigint', '3.5'),
    ('7 / 2::bigint', '3.5'),
    ('7::bigint / 2', '3.5'),
    ('1 / 0', 'ERROR: divisor is equal to zero'),
    ('timestamp ''2024-03-05 00:00:00'' + 1 / 3', '2024-03-05 08:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' + 1', '2024-03-06 00:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' + 1::bigint', '2024-03-06 00:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' + 1.5', '2024-03-06 12:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' + 0.4 / 86400', '2024-03-05 00:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' + 1 / 86400', '2024-03-05 00:00:01'),
    ('2 + timestamp ''2024-03-05 00:00:00''', '2024-03-07 00:00:00'),
    ('2::bigint + timestamp ''2024-03-05 00:00:00''', '2024-03-07 00:00:00'),
    ('0.25 + timestamp ''2024-03-05 00:00:00''', '2024-03-05 06:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' - 1', '2024-03-04 00:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' - 1::bigint', '2024-03-04 00:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' - 1 / 24', '2024-03-04 23:00:00'),
    ('timestamp ''2024-03-05 00:00:00'' - timestamp ''2024-03-04 12:00:00''', '0.5'),
    ('timestamp ''2024-03-05 00:00:00'' - timestamp ''2024-03-06 00:00:00''', '-1'),
    ('timestamp ''2024-03-05 00:00:01'' - timestamp ''2024-03-05 00:00:00''',
     '0.00001157407407407407407407407407407407407407'),
    ('sysdate() = date_trunc(''second'', statement_timestamp()::timestamp)', 'true'),
    ('(SELECT dummy FROM zenir_compat.dual)', 'X'),
    ('(SELECT count(*) FROM zenir_compat.dual)', '1'),
    ('zenir_compat.compat_version()', '2');

DO $$
DECLARE
    failures text;
    changed integer;
BEGIN
    SELECT count(*) INTO changed
    FROM compat_catalog c
    FULL JOIN (SELECT p.oid, p.prosrc FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
               WHERE n.nspname = 'zenir_compat') AS now ON now.oid = c.oid
    WHERE c.prosrc IS DISTINCT FROM now.prosrc;
    IF changed > 0 THEN
        RAISE EXCEPTION 'installing compat.sql a second time changed % functions', changed;
    END IF;

    SELECT string_agg(format('%s gave [%s], expected [%s]', expression, got, expected), E'\n')
    INTO failures
    FROM (SELECT expression, expected, pg_temp.evaluate(expression) AS got FROM compat_case) AS r
    WHERE CASE WHEN expected LIKE 'ERROR: %'
               THEN got NOT LIKE 'ERROR: %' OR strpos(got, substr(expected, 8)) = 0
               ELSE got IS DISTINCT FROM expected END;
    IF failures IS NOT NULL THEN
        RAISE EXCEPTION E'compat.sql differs from Oracle''s results:\n%', failures;
    END IF;
    RAISE NOTICE 'compat.sql: all % cases give Oracle''s results', (SELECT count(*) FROM compat_case);
END $$;

ROLLBACK;
