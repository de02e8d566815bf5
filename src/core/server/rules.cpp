#include "core/server/rules.h"

#include "core/messages/catalogue.h"

namespace server {
namespace {

// The SQLSTATEs of the trigger's refusals: class 23 (integrity constraint
// violation), subclasses of this program's own.
const char* const SelfRecruitState = "23R01";
const char* const LeadsBackState = "23R02";
const char* const HasRecruitsState = "23R03";

// Set for its own transaction by a bulk load; the trigger lets its rows by.
const char* const BulkSetting = "ravelon.bulk";

QString literal(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

} // namespace

// The function runs as its owner with a fixed search path, so that what a
// writer may see or has put on his path changes nothing; the table is named
// by the trigger. It first takes the desks' lock: two writers that each add
// one half of a circle are checked one after the other, the second against
// what the first wrote (each statement sees what was committed before it
// began, at the default isolation level). The triggers fire only for a
// change of ID or Von, so old rows that break the rules keep every other
// change; a bulk load skips them.
QString recruiterRulesSql()
{
    const QString bulkOff =
        QStringLiteral("pg_catalog.current_setting('%1', true) IS DISTINCT FROM 'on'")
            .arg(QLatin1String(BulkSetting));
    return QStringLiteral(R"(
CREATE OR REPLACE FUNCTION kunden_rules_check() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  old_id integer;
  refused boolean;
BEGIN
  PERFORM pg_advisory_xact_lock(%1);
  IF NEW.Von = NEW.ID THEN
    RAISE EXCEPTION USING ERRCODE = '%2', MESSAGE = %5,
      DETAIL = format('ID %s, Von %s', NEW.ID, NEW.Von);
  END IF;
  IF TG_OP = 'UPDATE' THEN
    old_id := OLD.ID;
    IF NEW.Von IS DISTINCT FROM OLD.Von THEN
      EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I.%I WHERE Von = $1 AND ID <> $1)',
                     TG_TABLE_SCHEMA, TG_TABLE_NAME)
        INTO refused USING OLD.ID;
      IF refused THEN
        RAISE EXCEPTION USING ERRCODE = '%4', MESSAGE = %6,
          DETAIL = format('ID %s, Von %s', NEW.ID, NEW.Von);
      END IF;
    END IF;
  END IF;
  IF NEW.Von <> 0 THEN
    -- The recruiters of the new recruiter, as the row will be: its own old
    -- row is not followed.
    EXECUTE format('WITH RECURSIVE chain(id) AS (SELECT $1 UNION '
                   'SELECT k.Von FROM %I.%I k JOIN chain c ON k.ID = c.id '
                   'WHERE k.Von <> 0 AND k.ID IS DISTINCT FROM $3) '
                   'SELECT EXISTS (SELECT 1 FROM chain WHERE id = $2)',
                   TG_TABLE_SCHEMA, TG_TABLE_NAME)
      INTO refused USING NEW.Von, NEW.ID, old_id;
    IF refused THEN
      RAISE EXCEPTION USING ERRCODE = '%3', MESSAGE = %6,
        DETAIL = format('ID %s, Von %s', NEW.ID, NEW.Von);
    END IF;
  END IF;
  RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS kunden_rules_insert ON Kunden;
CREATE TRIGGER kunden_rules_insert BEFORE INSERT ON Kunden
  FOR EACH ROW WHEN (NEW.Von <> 0 AND %7)
  EXECUTE FUNCTION kunden_rules_check();
DROP TRIGGER IF EXISTS kunden_rules_update ON Kunden;
CREATE TRIGGER kunden_rules_update BEFORE UPDATE ON Kunden
  FOR EACH ROW WHEN ((NEW.Von IS DISTINCT FROM OLD.Von OR NEW.ID IS DISTINCT FROM OLD.ID)
                     AND %7)
  EXECUTE FUNCTION kunden_rules_check();
)")
        .arg(QString::number(WriterLockKey), QLatin1String(SelfRecruitState),
             QLatin1String(LeadsBackState), QLatin1String(HasRecruitsState),
             literal(messages::text::selfRecruit()), literal(messages::text::cannotReassign()),
             bulkOff);
}

const char* bulkLoadSql()
{
    static const QByteArray sql = QByteArray("SET LOCAL ") + BulkSetting + " = 'on'";
    return sql.constData();
}

store::Outcome ruleOutcome(const QString& sqlState)
{
    if (sqlState == QLatin1String(SelfRecruitState))
        return store::Outcome::SelfRecruit;
    if (sqlState == QLatin1String(LeadsBackState))
        return store::Outcome::LeadsBack;
    if (sqlState == QLatin1String(HasRecruitsState))
        return store::Outcome::HasRecruits;
    return store::Outcome::Failed;
}

} // namespace server
