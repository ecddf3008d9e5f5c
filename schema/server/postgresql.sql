-- What the company and common databases have on SQL Server and a PostgreSQL
-- database lacks, for the ODBC engine's test server. Run once in a new
-- database before its tables (core/schema.h: ServerSchemaSql).

-- Key columns compare as on SQL Server: letter case ignored (the collation)
-- and trailing blanks ignored (bpchar).
CREATE COLLATION IF NOT EXISTS sqlsrv (provider = icu, locale = 'und-u-ks-level2', deterministic = false);

-- A quoted number goes into a number column, as SQL Server converts it.
CREATE CAST (text AS numeric) WITH INOUT AS ASSIGNMENT;
CREATE CAST (text AS bigint) WITH INOUT AS ASSIGNMENT;
CREATE CAST (text AS integer) WITH INOUT AS ASSIGNMENT;

CREATE OR REPLACE FUNCTION isnull(value anycompatible, otherwise anycompatible) RETURNS anycompatible
  LANGUAGE sql IMMUTABLE AS $$SELECT coalesce(value, otherwise)$$;

CREATE OR REPLACE FUNCTION len(value text) RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$SELECT length(rtrim(value, ' '))$$;

CREATE OR REPLACE FUNCTION getdate() RETURNS text
  LANGUAGE sql STABLE AS $$SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')$$;

-- The next document number of a company, branch, module and type.
CREATE OR REPLACE FUNCTION corvala_generate_number(p_co bpchar, p_branch bpchar, p_modcode bpchar, p_txtp bpchar)
  RETURNS TABLE (number bigint) LANGUAGE plpgsql AS $$
BEGIN
  UPDATE docnumbercounter d SET lastnumber = d.lastnumber + 1
   WHERE d.co = p_co AND d.branch = p_branch AND d.modcode = p_modcode AND d.txtp = p_txtp;
  IF NOT FOUND THEN
    INSERT INTO docnumbercounter (co, branch, modcode, txtp, lastnumber) VALUES (p_co, p_branch, p_modcode, p_txtp, 1);
  END IF;
  RETURN QUERY SELECT d.lastnumber::bigint FROM docnumbercounter d
   WHERE d.co = p_co AND d.branch = p_branch AND d.modcode = p_modcode AND d.txtp = p_txtp;
END
$$;

-- What a debtor owes on documents older than the given number of days.
CREATE OR REPLACE FUNCTION deb_get_balancedue(p_co bpchar, p_branch bpchar, p_account bpchar, p_days text)
  RETURNS TABLE (totaldue numeric) LANGUAGE plpgsql AS $$
BEGIN
  RETURN QUERY SELECT sum(h.balance) FROM docheader h
   WHERE h.co = p_co AND h.branch = p_branch AND h.account = p_account
     AND h.trandate < to_char(localtimestamp - make_interval(days => p_days::integer), 'YYYY/MM/DD');
END
$$;

-- Empties every table, restarts every row key and drops the triggers a test
-- made: a test's fresh database.
CREATE OR REPLACE FUNCTION tarvo_clear() RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT g.tgname, c.relname FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid
             JOIN pg_namespace s ON s.oid = c.relnamespace
            WHERE s.nspname = 'public' AND NOT g.tgisinternal LOOP
    EXECUTE format('DROP TRIGGER %I ON %I', t.tgname, t.relname);
  END LOOP;
  FOR t IN SELECT c.relname FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace
            WHERE s.nspname = 'public' AND c.relkind = 'r' LOOP
    EXECUTE format('DELETE FROM %I', t.relname);
  END LOOP;
  FOR t IN SELECT c.relname FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace
            WHERE s.nspname = 'public' AND c.relkind = 'S' LOOP
    EXECUTE format('ALTER SEQUENCE %I RESTART', t.relname);
  END LOOP;
END
$$;
