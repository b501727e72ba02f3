DROP VIEW IF EXISTS "only";
DROP VIEW IF EXISTS "range";
DROP VIEW IF EXISTS stats;

CREATE TABLE IF NOT EXISTS shop (name TEXT);
CREATE TABLE IF NOT EXISTS sale (shop TEXT, item TEXT, price INTEGER);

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
SELECT DISTINCT +t1.name, +(SELECT COUNT(*) FROM (SELECT DISTINCT t2.item AS v1, t2.price AS v2 FROM sale AS t2 WHERE t2.shop = t1.name) AS q1), +(SELECT COALESCE(SUM(x), 0) FROM (SELECT DISTINCT t3.price AS v1, t3.item AS v2, t3.price AS x FROM sale AS t3 WHERE t3.shop = t1.name) AS q2), +(SELECT COUNT(*) FROM (SELECT DISTINCT t4.item AS v1, t4.price AS v2 FROM sale AS t4 WHERE t4.shop = t1.name AND t4.price > 4 AND t4.item <> 'cake') AS q3)
FROM shop AS t1;

CREATE VIEW "range" (shop, low, high, mean) AS
SELECT DISTINCT +t1.name, +(SELECT MIN(x) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2, t2.price AS x FROM sale AS t2 WHERE t2.shop = t1.name) AS q1), +(SELECT MAX(x) FROM (SELECT DISTINCT t3.price AS v1, t3.item AS v2, t3.price AS x FROM sale AS t3 WHERE t3.shop = t1.name) AS q2), +(SELECT AVG(x) FROM (SELECT DISTINCT t4.price AS v1, t4.item AS v2, t4.price AS x FROM sale AS t4 WHERE t4.shop = t1.name) AS q3)
FROM shop AS t1
WHERE (SELECT MIN(x) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2, t2.price AS x FROM sale AS t2 WHERE t2.shop = t1.name) AS q1) IS NOT NULL
  AND (SELECT MAX(x) FROM (SELECT DISTINCT t3.price AS v1, t3.item AS v2, t3.price AS x FROM sale AS t3 WHERE t3.shop = t1.name) AS q2) IS NOT NULL
  AND (SELECT AVG(x) FROM (SELECT DISTINCT t4.price AS v1, t4.item AS v2, t4.price AS x FROM sale AS t4 WHERE t4.shop = t1.name) AS q3) IS NOT NULL;

CREATE VIEW "only" (shop, prices) AS
SELECT DISTINCT +t1.name, +(SELECT COUNT(*) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2 FROM sale AS t2 WHERE t2.shop = t1.name AND t2.price IN (SELECT n1.price FROM sale AS n1 WHERE n1.shop = 'south') IS NOT TRUE) AS q1)
FROM shop AS t1
WHERE (SELECT COUNT(*) FROM (SELECT DISTINCT t2.price AS v1, t2.item AS v2 FROM sale AS t2 WHERE t2.shop = t1.name AND t2.price IN (SELECT n1.price FROM sale AS n1 WHERE n1.shop = 'south') IS NOT TRUE) AS q1) > 0;

-- stats
.print stats
SELECT * FROM stats;
-- range
.print range
SELECT * FROM "range";
-- only
.print only
SELECT * FROM "only";
