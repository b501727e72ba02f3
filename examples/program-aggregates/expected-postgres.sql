DROP VIEW IF EXISTS "only";
DROP VIEW IF EXISTS "range";
DROP VIEW IF EXISTS stats;

CREATE TABLE IF NOT EXISTS shop (name text COLLATE "C");
CREATE TABLE IF NOT EXISTS sale (shop text COLLATE "C", item text COLLATE "C", price bigint);

INSERT INTO shop (name)
SELECT * FROM (VALUES
  ('north'),
  ('south'),
  ('east')) AS facts
EXCEPT SELECT name FROM shop;
INSERT INTO sale (shop, item, price)
SELECT * FROM (VALUES
  ('north', 'tea', 4),
  ('north', 'cake', 6),
  ('north', 'bread', 4),
  ('south', 'tea', 5)) AS facts
EXCEPT SELECT shop, item, price FROM sale;

CREATE VIEW stats (shop, sales, total, dear) AS
SELECT DISTINCT t1.name, (SELECT COUNT(*) FROM (SELECT DISTINCT t2.item AS v1, t2.price AS v2 FROM sale AS t2 WHERE t2.shop = t1.name) AS q1), (SELECT CAST(COALESCE(SUM(x), 0) AS bigint) FROM (SELECT DISTINCT t3.price AS v1, t3.item AS v2, t3.price AS x FROM sale AS t3 WHERE t3.shop = t1.name) AS q2), (SELECT COUNT(*) FROM (SELECT DISTINCT t4.item AS v1, t4.price AS v2 FROM sale AS t4 WHERE t4.shop = t1.name AND t4.price > 4 AND t4.item <> 'cake') AS q3)
FROM shop AS t1;

CREATE VIEW "range" (shop, low, high, mean) AS
SELECT DISTINCT t1.name, (SELECT MIN(x) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2, t2.price AS x FROM sale AS t2 WHERE t2.shop = t1.name) AS q1), (SELECT MAX(x) FROM (SELECT DISTINCT t3.price AS v1, t3.item AS v2, t3.price AS x FROM sale AS t3 WHERE t3.shop = t1.name) AS q2), (SELECT CAST(AVG(x) AS double precision) FROM (SELECT DISTINCT t4.price AS v1, t4.item AS v2, t4.price AS x FROM sale AS t4 WHERE t4.shop = t1.name) AS q3)
FROM shop AS t1
WHERE (SELECT MIN(x) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2, t2.price AS x FROM sale AS t2 WHERE t2.shop = t1.name) AS q1) IS NOT NULL
  AND (SELECT MAX(x) FROM (SELECT DISTINCT t3.price AS v1, t3.item AS v2, t3.price AS x FROM sale AS t3 WHERE t3.shop = t1.name) AS q2) IS NOT NULL
  AND (SELECT CAST(AVG(x) AS double precision) FROM (SELECT DISTINCT t4.price AS v1, t4.item AS v2, t4.price AS x FROM sale AS t4 WHERE t4.shop = t1.name) AS q3) IS NOT NULL;

CREATE VIEW "only" (shop, prices) AS
SELECT DISTINCT t1.name, (SELECT COUNT(*) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2 FROM sale AS t2 WHERE t2.shop = t1.name AND NOT EXISTS (SELECT 1 FROM sale AS n1 WHERE n1.shop = 'south' AND n1.price = t2.price)) AS q1)
FROM shop AS t1
WHERE (SELECT COUNT(*) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2 FROM sale AS t2 WHERE t2.shop = t1.name AND NOT EXISTS (SELECT 1 FROM sale AS n1 WHERE n1.shop = 'south' AND n1.price = t2.price)) AS q1) > 0;

-- stats
\qecho stats
SELECT * FROM stats;
-- range
\qecho range
SELECT * FROM "range";
-- only
\qecho only
SELECT * FROM "only";
